// The items of the window's list, drawn by the window itself (an owner-drawn
// list box that keeps its strings): a small mark of the library's state
// before the file name, the marks of the Qt view in their shapes and
// colours, a library whose file is gone in grey, the selection as the
// system draws it. The item's text stays the file name (LB_GETTEXT).
#pragma once

#include <windows.h>

#include "ui/item_states.h"

namespace kestav::ui::win32 {

// An item's data value (LB_GETITEMDATA): its mark, plus kItemGone where its
// file is gone, so that a tool reading the list sees what the window shows.
inline constexpr LPARAM kItemGone = 0x100;

constexpr LPARAM ItemData(ItemMark mark, bool exists) {
  return static_cast<LPARAM>(mark) | (exists ? 0 : kItemGone);
}
constexpr ItemMark MarkOfItem(LPARAM data) { return static_cast<ItemMark>(data & 0xff); }
constexpr bool ItemExists(LPARAM data) { return (data & kItemGone) == 0; }

// The mark's side at 96 dpi, and the room it takes before the text.
inline constexpr int kMarkSize = 9;

// Draws the item that `draw` names (WM_DRAWITEM of a list box), scaled to `dpi`.
void DrawListItem(const DRAWITEMSTRUCT& draw, int dpi);

}  // namespace kestav::ui::win32

// The window's tooltips (one tooltip control): the state of the list item
// under the mouse, and on some buttons what a click would do. Their texts
// are asked for each time a tip comes up, so they follow the list and the
// selection however these changed.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

namespace kestav::ui::win32 {

class Tooltips {
 public:
  // The text of `control`'s tip: for the list, of `item` (an index);
  // empty for none.
  using TextOf = std::function<std::string(HWND control, int item)>;

  Tooltips() = default;
  ~Tooltips();
  Tooltips(const Tooltips&) = delete;
  Tooltips& operator=(const Tooltips&) = delete;

  // A tooltip owned by `form` for the items of `list` and for `buttons`
  // (children of `form`). False when the system refuses it.
  bool Create(HWND form, HWND list, const std::vector<HWND>& buttons, TextOf text_of);
  HWND handle() const { return tip_; }
  // Takes the tooltip away, before the form and the list go.
  void Destroy();

  // The form's font and the tips' width, at `dpi`.
  void Layout(HFONT font, int dpi);
  // The list was filled again: the item under the mouse is looked for anew.
  void ListChanged();
  // The texts changed: a tip that is up shows its new text.
  void TextsChanged();
  // A WM_NOTIFY that reached the form; true when it was a tip's.
  bool OnNotify(const NMHDR& header);

 private:
  static LRESULT CALLBACK ListProcedure(HWND list, UINT message, WPARAM w, LPARAM l,
                                        UINT_PTR id, DWORD_PTR self);
  void Track(UINT message, LPARAM l);
  void SetHotItem(int item);
  // Answers the tip's request for the text of `info`'s tool.
  void GiveText(NMTTDISPINFOW* info, HWND control, int item);

  HWND tip_ = nullptr;
  HWND form_ = nullptr;
  HWND list_ = nullptr;
  TextOf text_of_;
  int hot_item_ = -1;  // the item whose tool the tip has, or -1
  RECT hot_rect_{};    // where that item was
  std::wstring text_;  // the text last given, alive while the tip shows it
};

}  // namespace kestav::ui::win32

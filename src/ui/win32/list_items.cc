#include "ui/win32/list_items.h"

#include <cmath>
#include <string>

#include "ui/form_layout.h"

namespace kestav::ui::win32 {

namespace {

constexpr COLORREF kGreen = RGB(0x2e, 0x8b, 0x3a);
constexpr COLORREF kAmber = RGB(0xd0, 0x8a, 0x10);
constexpr COLORREF kGrey = RGB(0x80, 0x80, 0x80);
constexpr COLORREF kRed = RGB(0xc0, 0x20, 0x20);

// A mark's shape at 96 dpi in its 9-pixel square: a dot of radius 3.5
// about the centre, drawn with a pen of `pen` pixels; filled whole, on its
// left half, or not at all.
enum class Fill { kWhole, kLeftHalf, kNone };

struct Shape {
  COLORREF colour;
  Fill fill;
  double pen;
};

bool ShapeOf(ItemMark mark, Shape* shape) {
  switch (mark) {
    case ItemMark::kNone: return false;
    case ItemMark::kAdded: *shape = {kGreen, Fill::kWhole, 1}; return true;
    case ItemMark::kPartly: *shape = {kGreen, Fill::kLeftHalf, 1}; return true;
    case ItemMark::kChanged: *shape = {kAmber, Fill::kWhole, 1}; return true;
    case ItemMark::kGone: *shape = {kGrey, Fill::kNone, 1.5}; return true;
    case ItemMark::kUnrecorded: *shape = {kGrey, Fill::kWhole, 1}; return true;
    case ItemMark::kProblem: *shape = {kRed, Fill::kWhole, 1}; return true;
  }
  return false;
}

// Whether a point (x, y from the centre, in 96-dpi pixels) is inked.
bool Inked(const Shape& shape, double x, double y) {
  constexpr double kRadius = 3.5;
  const double d = std::sqrt(x * x + y * y);
  if (std::fabs(d - kRadius) <= shape.pen / 2) return true;
  switch (shape.fill) {
    case Fill::kWhole: return d <= kRadius;
    case Fill::kLeftHalf: return d <= kRadius && x <= 0;
    case Fill::kNone: break;
  }
  return false;
}

COLORREF Mixed(COLORREF under, COLORREF ink, int covered, int of) {
  const auto mix = [&](int a, int b) { return (a * (of - covered) + b * covered + of / 2) / of; };
  return RGB(mix(GetRValue(under), GetRValue(ink)), mix(GetGValue(under), GetGValue(ink)),
             mix(GetBValue(under), GetBValue(ink)));
}

// The mark in the square of `size` pixels at (left, top), smoothed: each
// pixel takes the ink in the share of its 4 x 4 samples that are inked.
void DrawMark(HDC dc, ItemMark mark, int left, int top, int size, COLORREF under) {
  Shape shape;
  if (!ShapeOf(mark, &shape)) return;
  constexpr int kSamples = 4;
  const double unit = kMarkSize / static_cast<double>(size);  // 96-dpi pixels per pixel
  const double centre = size / 2.0;
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      int covered = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double x = (px + (sx + 0.5) / kSamples - centre) * unit;
          const double y = (py + (sy + 0.5) / kSamples - centre) * unit;
          covered += Inked(shape, x, y);
        }
      }
      if (covered) {
        SetPixelV(dc, left + px, top + py, Mixed(under, shape.colour, covered, kSamples * kSamples));
      }
    }
  }
}

std::wstring ItemText(HWND list, UINT item) {
  const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, item, 0);
  if (length <= 0) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const LRESULT n = SendMessageW(list, LB_GETTEXT, item, reinterpret_cast<LPARAM>(text.data()));
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

}  // namespace

void DrawListItem(const DRAWITEMSTRUCT& draw, int dpi) {
  HDC dc = draw.hDC;
  // The focus rectangle as the system draws it: not until the keyboard is used.
  const bool focus = (draw.itemState & ODS_FOCUS) && !(draw.itemState & ODS_NOFOCUSRECT);
  if (draw.itemID == static_cast<UINT>(-1)) {  // an empty list that has the focus
    if (focus) DrawFocusRect(dc, &draw.rcItem);
    return;
  }
  const bool selected = (draw.itemState & ODS_SELECTED) != 0;
  const int back = selected ? COLOR_HIGHLIGHT : COLOR_WINDOW;
  FillRect(dc, &draw.rcItem, GetSysColorBrush(back));

  const LPARAM data = static_cast<LPARAM>(draw.itemData);
  const int size = Scaled(kMarkSize, dpi);
  const int gap = Scaled(2, dpi);
  const RECT& item = draw.rcItem;
  DrawMark(dc, MarkOfItem(data), item.left + gap, item.top + (item.bottom - item.top - size) / 2,
           size, GetSysColor(back));

  RECT text = item;
  text.left += gap + size + Scaled(4, dpi);
  const int colour = selected ? COLOR_HIGHLIGHTTEXT
                              : ItemExists(data) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT;
  SetTextColor(dc, GetSysColor(colour));
  SetBkMode(dc, TRANSPARENT);
  const std::wstring name = ItemText(draw.hwndItem, draw.itemID);
  DrawTextW(dc, name.c_str(), static_cast<int>(name.size()), &text,
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  if (focus) DrawFocusRect(dc, &draw.rcItem);
}

}  // namespace kestav::ui::win32

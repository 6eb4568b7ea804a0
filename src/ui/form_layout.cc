/*
 * Answers the questions views ask of the design table: a control's row by id, the order in which
 * Tab moves the focus, a control's place in form coordinates, and lengths at a given dpi.
 * FocusOrder walks the table down from the form, expanding group boxes in place. RectInForm
 * follows parent links up to the form. Scaled converts 96-dpi lengths with rounding to nearest.
 */
#include "ui/form_layout.h"

#include <algorithm>
#include <vector>

namespace kestav::ui {

namespace {

bool TakesFocus(const ControlDesign& control) {
  // Group boxes are expanded rather than focused; labels and the progress bar are skipped.
  return control.kind == ControlKind::kListBox || control.kind == ControlKind::kButton;
}

// The controls of `parent` by tab order, containers expanded in place.
void AppendInTabOrder(ControlId parent, std::vector<ControlId>* order) {
  std::vector<const ControlDesign*> children;
  for (const ControlDesign& control : kControls) {
    if (control.parent == parent && control.tab_order >= 0) children.push_back(&control);
  }
  // Rows with tab_order -1 were left out above. stable_sort keeps declaration order for equal tab
  // orders.
  std::stable_sort(children.begin(), children.end(),
                   [](auto* a, auto* b) { return a->tab_order < b->tab_order; });
  for (const ControlDesign* child : children) {
    if (child->kind == ControlKind::kGroupBox) {
      AppendInTabOrder(child->id, order);
    } else if (TakesFocus(*child)) {
      order->push_back(child->id);
    }
  }
}

}  // namespace

// find_if is not checked against end, so `id` must have a row in kControls. kForm has none, which
// is why RectInForm stops before reaching it.
const ControlDesign& Design(ControlId id) {
  return *std::find_if(kControls.begin(), kControls.end(),
                       [id](const ControlDesign& control) { return control.id == id; });
}

// The form's children sort as GroupBox1 0, Button2 1, Button3 2, Button4 3, ProgressBar1 4. The
// group box expands to ListBox1 and Button1, and the progress bar is dropped, giving ListBox1,
// Button1, Button2, Button3, Button4.
std::vector<ControlId> FocusOrder() {
  std::vector<ControlId> order;
  AppendInTabOrder(ControlId::kForm, &order);
  return order;
}

Rect RectInForm(ControlId id) {
  Rect rect = Design(id).rect;
  // ListBox1 at (24, 24) inside GroupBox1 at (16, 8) gives (40, 32), with its size unchanged.
  for (ControlId parent = Design(id).parent; parent != ControlId::kForm;
       parent = Design(parent).parent) {
    rect.left += Design(parent).rect.left;
    rect.top += Design(parent).rect.top;
  }
  return rect;
}

int Scaled(int length, int dpi) {
  // Rounded half away from zero, as MulDiv rounds.
  const long long scaled = static_cast<long long>(length) * dpi;
  const long long half = kDesignDpi / 2;
  // At 144 dpi, 25 gives 3600 + 48 = 3648, and 3648 / 96 = 38 (37.5 rounded up). -25 gives -38.
  return static_cast<int>(scaled >= 0 ? (scaled + half) / kDesignDpi
                                      : -((-scaled + half) / kDesignDpi));
}

Rect Scaled(const Rect& rect, int dpi) {
  // Edges are scaled, not sizes, so neighbouring controls keep their gaps.
  const int left = Scaled(rect.left, dpi), top = Scaled(rect.top, dpi);
  // At 120 dpi, left 24 becomes 30 and right edge 169 becomes 211 (211.25 rounded), so width 145
  // becomes 181.
  return {left, top, Scaled(rect.left + rect.width, dpi) - left,
          Scaled(rect.top + rect.height, dpi) - top};
}

}  // namespace kestav::ui

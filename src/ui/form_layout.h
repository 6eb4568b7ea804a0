// The main window as it was designed, at 96 pixels per inch: every view
// builds its controls from this one table, so the Qt window and the Windows
// window cannot drift apart in size, place, text or tab order.
#pragma once

#include <array>
#include <vector>

namespace kestav::ui {

inline constexpr char kWindowTitle[] = "Kestav";
inline constexpr int kClientWidth = 365;
inline constexpr int kClientHeight = 308;
inline constexpr int kDesignDpi = 96;
// "MS Sans Serif" 8 pt: 11 pixels high at 96 dpi; list rows are 13 pixels.
inline constexpr char kFontFace[] = "MS Sans Serif";
inline constexpr int kFontPixels = 11;
inline constexpr int kItemHeight = 13;

enum class ControlId { kForm, kGroupBox1, kListBox1, kButton1, kButton2, kButton3, kLabel1,
                       kButton4, kLabel2, kProgressBar1 };
enum class ControlKind { kGroupBox, kListBox, kButton, kLabel, kProgressBar };

struct Rect {
  int left, top, width, height;
};

struct ControlDesign {
  ControlId id;
  ControlKind kind;
  const char* name;     // the designer's name, "Button1"
  ControlId parent;     // kForm or kGroupBox1
  Rect rect;            // within the parent's client area
  const char* caption;  // "" for none
  int tab_order;        // among the parent's controls; -1 for none
};

// In declaration order.
inline constexpr std::array<ControlDesign, 9> kControls{{
    {ControlId::kGroupBox1, ControlKind::kGroupBox, "GroupBox1", ControlId::kForm,
     {16, 8, 193, 273}, "Available Custom Gobs", 0},
    {ControlId::kListBox1, ControlKind::kListBox, "ListBox1", ControlId::kGroupBox1,
     {24, 24, 145, 201}, "", 0},
    {ControlId::kButton1, ControlKind::kButton, "Button1", ControlId::kGroupBox1,
     {24, 240, 145, 25}, "Refresh List", 1},
    {ControlId::kButton2, ControlKind::kButton, "Button2", ControlId::kForm, {288, 272, 65, 25},
     "Exit", 1},
    {ControlId::kButton3, ControlKind::kButton, "Button3", ControlId::kForm, {216, 56, 137, 25},
     "Add", 2},
    {ControlId::kLabel1, ControlKind::kLabel, "Label1", ControlId::kForm, {224, 96, 121, 41},
     "Add selected gobs to the default GSL", -1},
    {ControlId::kButton4, ControlKind::kButton, "Button4", ControlId::kForm, {216, 160, 137, 25},
     "Remove", 3},
    {ControlId::kLabel2, ControlKind::kLabel, "Label2", ControlId::kForm, {224, 200, 121, 41},
     "Remove selected gobs from the default GSL", -1},
    {ControlId::kProgressBar1, ControlKind::kProgressBar, "ProgressBar1", ControlId::kForm,
     {216, 16, 137, 9}, "", 4},
}};

const ControlDesign& Design(ControlId id);

// The controls that take the keyboard focus, in the order Tab moves through
// them: a container's controls where the container stands in its parent's
// order. The progress bar has a place in the order but takes no focus.
std::vector<ControlId> FocusOrder();

// `rect` of control `id` within the form's client area (a control in the
// group box moved by the group box's place).
Rect RectInForm(ControlId id);

// A length designed at 96 dpi, at `dpi`, rounded to the nearest pixel.
int Scaled(int length, int dpi);
Rect Scaled(const Rect& rect, int dpi);

}  // namespace kestav::ui

#include "window_states.h"

#include <commctrl.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "driver_support.h"
#include "scenery.h"
#include "ui/item_states.h"
#include "ui/win32/list_items.h"
#include "ui/win32/system_text.h"

namespace kestav::driver {

namespace {

using testing::PatternGob;
using testing::SceneryLibrary;
using testing::WriteBytes;
using ui::ControlId;
using ui::ItemMark;

struct Listed {
  const char* name;
  ItemMark mark;
  bool exists;
};

std::string MarkName(LPARAM data) {
  static const char* const kNames[] = {"none", "added", "partly", "changed", "gone", "unrecorded", "problem"};
  const auto mark = static_cast<size_t>(ui::win32::MarkOfItem(data));
  return (mark < 7 ? kNames[mark] : "?") + std::string(ui::win32::ItemExists(data) ? "" : " (gone)");
}

std::string ItemText(HWND list, int item) {
  std::wstring text(static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, item, 0)) + 1, L'\0');
  text.resize(static_cast<size_t>(SendMessageW(list, LB_GETTEXT, item, reinterpret_cast<LPARAM>(text.data()))));
  return ui::win32::Narrow(text);
}

// The list holds `listed` in this order (by name, letter case aside, then
// the libraries whose file is gone), each with its mark as its data value.
void CheckList(HWND list, const std::vector<Listed>& listed, const std::string& when) {
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  Check(count == static_cast<LRESULT>(listed.size()), when + ": " + std::to_string(count) + " items");
  for (int i = 0; i < count && static_cast<size_t>(i) < listed.size(); ++i) {
    const Listed& want = listed[static_cast<size_t>(i)];
    const LPARAM data = SendMessageW(list, LB_GETITEMDATA, i, 0);
    Check(ItemText(list, i) == want.name, when + ": item " + std::to_string(i) + " is " + ItemText(list, i));
    Check(data == ui::win32::ItemData(want.mark, want.exists),
          when + ": " + want.name + " is marked " + MarkName(data));
  }
}

// Presses `button` without waiting for the click to be handled (it may
// bring up a box).
void Press(HWND form, ControlId button) { PostMessageW(Control(form, button), BM_CLICK, 0, 0); }

// The next box of the program that has the button `id`.
HWND WaitForBox(DWORD process, int id, const std::string& what) {
  HWND box = nullptr;
  Check(WaitFor([&] { return (box = FindReport(process)) && GetDlgItem(box, id); }), what + " opens");
  return box && GetDlgItem(box, id) ? box : nullptr;
}

// Presses `button`, closes the report that comes and waits for the buttons
// to come back; the report's text.
std::string ClickAndReport(HWND form, DWORD process, ControlId button) {
  Press(form, button);
  HWND box = WaitForBox(process, IDOK, "the report");
  const std::string text = box ? ReportText(box) : std::string();
  if (box) PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  Check(WaitFor([&] { return ButtonsEnabled(form, true) && !FindReport(process); }), "the buttons come back");
  return text;
}

void Refresh(HWND form) { SendMessageW(Control(form, ControlId::kButton1), BM_CLICK, 0, 0); }

void Select(HWND list, std::initializer_list<int> items) {
  SendMessageW(list, LB_SETSEL, FALSE, -1);
  for (int i : items) SendMessageW(list, LB_SETSEL, TRUE, i);
}

// The tooltip of the program that is up, and its text.
std::string ShownTip(DWORD process) {
  HWND tip = FindProcessWindow(process, TOOLTIPS_CLASSW, nullptr);
  return tip ? Text(tip) : std::string();
}

// Rests the mouse on the middle of `rect` (the client area of `window`)
// until a tip beginning with `begins` comes up; the tip's text.
std::string RestMouseOn(HWND window, RECT rect, DWORD process, const std::string& begins) {
  POINT at{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  ClientToScreen(window, &at);
  std::string text;
  int step = 0;
  WaitFor([&] {
    if (step++ % 25 == 0) SetCursorPos(at.x + (step / 25) % 2, at.y);  // a move, now and then
    text = ShownTip(process);
    return text.rfind(begins, 0) == 0;
  });
  return text;
}

RECT ItemRect(HWND list, int item) {
  const int height = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
  const int top = (item - static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0))) * height;
  RECT client;
  GetClientRect(list, &client);
  return {0, top, client.right, top + height};
}

// The libraries besides the example's, added with it: coast.gsl, added
// after airfield.gsl, covers one of its gobs; then bridges.gsl is changed
// and depot.gsl deleted.
void MakeStates(HWND form, DWORD process, const std::string& dir) {
  WriteBytes(dir + "\\coast.gsl", SceneryLibrary({PatternGob("1e0632.gob", 40, 21), PatternGob("210640.gob", 40, 22)}));
  WriteBytes(dir + "\\bridges.gsl", SceneryLibrary({PatternGob("1f0632.gob", 40, 23)}));
  WriteBytes(dir + "\\depot.gsl", SceneryLibrary({PatternGob("1e0640.gob", 40, 24)}));
  WriteBytes(dir + "\\Mountain Roads.GSL", SceneryLibrary({PatternGob("210650.gob", 40, 26)}));
  Refresh(form);
  HWND list = Control(form, ControlId::kListBox1);
  Select(list, {0, 1, 2, 3, 4});  // all but Mountain Roads.GSL
  const std::string added = ClickAndReport(form, process, ControlId::kButton3);
  Check(added.rfind("5 gob files processed", 0) == 0, "the Add of five: " + added);
  WriteBytes(dir + "\\bridges.gsl", SceneryLibrary({PatternGob("1f0632.gob", 72, 25)}));
  std::filesystem::remove(dir + "\\depot.gsl");
  Refresh(form);
}

// The simulator's update puts a changed stock velk.gsl in place: Refresh
// List asks once, in a box that belongs to the window, and Yes adds the
// libraries again, all but depot.gsl, whose file is gone.
void UpdateAndAddAgain(HWND form, DWORD process, const std::string& dir, const std::string& sync_dir) {
  WriteBytes(dir + "\\velk.gsl",
             SceneryLibrary({PatternGob("1e0630.gob", 48, 31), PatternGob("1e0631.gob", 48, 32),
                             PatternGob("1f0630.gob", 48, 33), PatternGob("1f0631.gob", 48, 34),
                             PatternGob("200650.gob", 48, 35)}));
  Press(form, ControlId::kButton1);
  HWND box = WaitForBox(process, IDYES, "the update's question");
  if (!box) return;
  const std::string question = ReportText(box);
  Check(question.rfind("velk.gsl was replaced (by an update or a file check?): 5 custom libraries "
                       "are no longer in it", 0) == 0, "the question: " + question);
  Check(GetDlgItem(box, IDNO) && GetWindow(box, GW_OWNER) == form, "a Yes/No box of the window");
  Pause(sync_dir, "update");
  PostMessageW(GetDlgItem(box, IDYES), BM_CLICK, 0, 0);
  HWND report = WaitForBox(process, IDOK, "the report of the Add again");
  const std::string text = report ? ReportText(report) : std::string();
  Check(text.find("depot.gsl: its file is gone; not added again") != std::string::npos, "the report: " + text);
  if (report) PostMessageW(GetDlgItem(report, IDOK), BM_CLICK, 0, 0);
  Check(WaitFor([&] { return ButtonsEnabled(form, true) && !FindReport(process); }), "the buttons come back");
  CheckList(Control(form, ControlId::kListBox1),
            {{"airfield.gsl", ItemMark::kPartly, true}, {"bridges.gsl", ItemMark::kAdded, true},
             {"coast.gsl", ItemMark::kAdded, true}, {"harbour.gsl", ItemMark::kAdded, true},
             {"Mountain Roads.GSL", ItemMark::kNone, true}, {"depot.gsl", ItemMark::kNone, false}},
            "after the update");
  Pause(sync_dir, "updated");
}

}  // namespace

void WorkTheStates(HWND form, DWORD process, int dpi, const std::string& dir, const std::string& sync_dir) {
  HWND list = Control(form, ControlId::kListBox1);
  const LONG style = GetWindowLongW(list, GWL_STYLE);
  Check((style & (LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_SORT)) == (LBS_OWNERDRAWFIXED | LBS_HASSTRINGS),
        "the list is drawn by the window and keeps its strings, unsorted");
  Check(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0) == ui::Scaled(ui::kItemHeight, dpi), "the item height");
  MakeStates(form, process, dir);
  CheckList(list, {{"airfield.gsl", ItemMark::kPartly, true}, {"bridges.gsl", ItemMark::kChanged, true},
                   {"coast.gsl", ItemMark::kAdded, true}, {"harbour.gsl", ItemMark::kAdded, true},
                   {"Mountain Roads.GSL", ItemMark::kNone, true}, {"depot.gsl", ItemMark::kGone, false}},
            "after an Add and two changes");
  Select(list, {3});
  Pause(sync_dir, "states");

  const std::string tip = RestMouseOn(list, ItemRect(list, 0), process, "Added, partly covered by coast.gsl");
  Check(tip.rfind("Added, partly covered by coast.gsl (velk.gsl).\nRemove takes out ", 0) == 0,
        "airfield.gsl's tooltip: " + tip);
  Pause(sync_dir, "tooltip");
  Select(list, {1, 4});
  HWND add = Control(form, ControlId::kButton3);
  RECT button;
  GetClientRect(add, &button);
  const std::string preview = RestMouseOn(add, button, process, "Add of 2 libraries");
  Check(preview.rfind("Add of 2 libraries puts in ", 0) == 0, "the Add button's tooltip: " + preview);
  Pause(sync_dir, "tooltip-add");
  SetCursorPos(0, 0);
  Select(list, {});
  UpdateAndAddAgain(form, process, dir, sync_dir);
}

}  // namespace kestav::driver

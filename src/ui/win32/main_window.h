// The main window on Windows: a dialog-style window of native controls
// that draws the form model (form_model.h) with the designed layout
// (form_layout.h), scaled to the monitor's dots per inch, and forwards the
// clicks to it.
#pragma once

#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "ui/form_layout.h"
#include "ui/form_model.h"
#include "ui/win32/tooltips.h"

namespace kestav::ui::win32 {

// The window class, named as the form's class; tools find the window by it.
inline constexpr wchar_t kWindowClass[] = L"TForm1";

// The command identifier of a control: tools that drive the window find the
// controls by it (GetDlgItem). 1 and 2 are left to IDOK and IDCANCEL.
constexpr int CommandId(ControlId id) { return 100 + static_cast<int>(id); }

class MainWindow : private FormObserver {
 public:
  explicit MainWindow(std::string program_dir);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates the window with its list filled, centred on the screen, and
  // shows it. False when the system refuses a window.
  bool Create(int show_command);
  HWND handle() const { return window_; }

  // Runs the message loop until the window is closed; the exit code.
  static int RunMessageLoop(HWND window);

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT Handle(UINT message, WPARAM w, LPARAM l);
  bool CreateControls();
  void Layout(UINT dpi);
  void OnCommand(int id, int code);
  bool OnDrawItem(const DRAWITEMSTRUCT& draw);
  std::string TipText(HWND control, int item) const;
  void SetButtonsEnabled(bool enabled);
  void RememberFocus();
  void RestoreFocus();
  std::vector<bool> Selection() const;
  HWND Control(ControlId id) const;

  void ListChanged() override;
  void ButtonsChanged() override;
  void ProgressChanged() override;
  void Repaint() override;
  void ShowReport(const FormReport& report) override;
  void StatesChanged() override;
  bool Ask(const std::string& question) override;

  FormModel model_;
  HWND window_ = nullptr;
  std::array<HWND, kControls.size()> controls_{};
  HFONT font_ = nullptr;
  int dpi_ = kDesignDpi;  // of the layout
  Tooltips tips_;
  HWND last_focus_ = nullptr;  // the control to give the focus back to
};

}  // namespace kestav::ui::win32

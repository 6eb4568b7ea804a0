// What the main window does, with no toolkit in it: the custom libraries it
// lists, the state of its buttons, the Add and Remove runs with their
// progress, the backup of the default library, the wait for the scratch
// files, and the report. A view draws the model and forwards clicks to it;
// the model tells the view through FormObserver when to draw again.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "ops/batch.h"

namespace kestav::ui {

// The simulator's own library, the target of Add and Remove.
inline constexpr char kDefaultLibrary[] = "velk.gsl";

// Idle: the buttons work. Running: a batch goes on. Reporting: its report
// is up. The buttons are enabled only while the window is idle.
enum class FormState { kIdle, kRunning, kReporting };

enum class ReportIcon { kInformation, kWarning };

struct FormReport {
  std::string text;  // bytes, as file names are
  ReportIcon icon = ReportIcon::kInformation;
};

// What a view does for the model. Each call comes on the thread that called
// the model, from inside Refresh, Add or Remove.
class FormObserver {
 public:
  // The list was read again: draw Items(), nothing selected.
  virtual void ListChanged() = 0;
  // Draw ButtonsEnabled() on Remove, Add, Exit and Refresh List, in that order.
  virtual void ButtonsChanged() = 0;
  // Draw the progress bar: ProgressPosition() in 0..ProgressDrawnMaximum().
  virtual void ProgressChanged() = 0;
  // Let the window repaint what changed, without taking any user input.
  virtual void Repaint() = 0;
  // Show the report in a modal box titled kWindowTitle with one OK button;
  // return once the user has closed it.
  virtual void ShowReport(const FormReport& report) = 0;

 protected:
  ~FormObserver() = default;
};

class FormModel {
 public:
  // RecordedMerge or RecordedSplit (ops/layers: the default library keeps
  // a record of layers, so that Remove gives back what Add replaced), or a
  // stand-in for them in tests.
  using BatchOperation = std::function<BatchReport(
      const std::string& source, const std::string& target, const BatchProgress& progress)>;

  // The libraries of `program_dir`: empty for the current directory, else
  // ending in a separator. The list stays empty until Refresh().
  explicit FormModel(std::string program_dir);

  void SetObserver(FormObserver* observer) { observer_ = observer; }
  void SetBatchOperations(BatchOperation add, BatchOperation remove);
  // How long each library waits for another program's operation that holds
  // the scratch files (3 seconds unless changed).
  void SetLockWait(std::chrono::milliseconds wait) { lock_wait_ = wait; }

  // "Refresh List": the .gsl files of ProgramDir() except the default
  // library, by name (ListedBefore), whatever order the file system keeps.
  void Refresh();
  // "Add" and "Remove": run over every item; `selected[i]` tells whether
  // item i is selected (items past its end are not). Each returns when the
  // report has been closed. Ignored unless the window is idle.
  void Add(const std::vector<bool>& selected);
  void Remove(const std::vector<bool>& selected);

  const std::string& ProgramDir() const { return program_dir_; }
  // The file names of the list, as the directory holds them.
  const std::vector<std::string>& Items() const { return items_; }

  FormState state() const { return state_; }
  bool ButtonsEnabled() const { return state_ == FormState::kIdle; }
  // The window closes only while idle: a batch must not be cut off, and
  // its report must be seen.
  bool MayClose() const { return state_ == FormState::kIdle; }

  // The progress bar: 0..100 at first, then 0..item count from each run,
  // left where the run ended.
  int ProgressMaximum() const { return progress_maximum_; }
  int ProgressPosition() const { return progress_position_; }
  // The maximum a bar is drawn with: an empty range shows a busy animation
  // in some toolkits, so an empty list draws an empty bar of one step.
  int ProgressDrawnMaximum() const { return progress_maximum_ > 0 ? progress_maximum_ : 1; }

 private:
  void Run(const BatchOperation& operation, const char* last_word,
           const std::vector<bool>& selected);
  BatchReport RunOne(const BatchOperation& operation, const std::string& source,
                     const std::string& target, const BatchProgress& progress);
  void SetState(FormState state);
  void SetProgressMaximum(int maximum);
  void SetProgressPosition(int position);

  std::string program_dir_;
  FormObserver* observer_ = nullptr;
  BatchOperation add_;
  BatchOperation remove_;
  std::chrono::milliseconds lock_wait_;
  std::vector<std::string> items_;
  FormState state_ = FormState::kIdle;
  int progress_maximum_ = 100;
  int progress_position_ = 0;
};

}  // namespace kestav::ui

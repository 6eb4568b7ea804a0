#include "ui/form_model.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "container/scratch_files.h"
#include "ops/layers/recorded_batch.h"
#include "platform/backup.h"
#include "platform/file_system.h"
#include "ui/library_folder.h"
#include "ui/run_report.h"

namespace kestav::ui {

namespace {

// How long a library waits for another operation that holds the scratch files.
constexpr std::chrono::seconds kLockWait(3);
// How often a long batch lets the window repaint.
constexpr std::chrono::milliseconds kRepaintInterval(40);

// Lets the window repaint before each library that may take long, and
// otherwise at most every kRepaintInterval, so that a run over many items
// or gobs neither freezes the window nor spends its time drawing.
class RepaintPacer {
 public:
  explicit RepaintPacer(FormObserver& observer) : observer_(observer) {}
  void Now() {
    observer_.Repaint();
    last_ = std::chrono::steady_clock::now();
  }
  void IfDue() {
    if (std::chrono::steady_clock::now() - last_ >= kRepaintInterval) Now();
  }

 private:
  FormObserver& observer_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

class NoObserver : public FormObserver {
 public:
  void ListChanged() override {}
  void ButtonsChanged() override {}
  void ProgressChanged() override {}
  void Repaint() override {}
  void ShowReport(const FormReport&) override {}
};

FormObserver& Or(FormObserver* observer) {
  static NoObserver none;
  return observer ? *observer : none;
}

}  // namespace

FormModel::FormModel(std::string program_dir)
    : program_dir_(std::move(program_dir)),
      add_(layers::RecordedMerge),
      remove_(layers::RecordedSplit),
      lock_wait_(kLockWait) {}

void FormModel::SetBatchOperations(BatchOperation add, BatchOperation remove) {
  add_ = std::move(add);
  remove_ = std::move(remove);
}

void FormModel::Refresh() {
  if (state_ != FormState::kIdle) return;
  items_.clear();
  for (DirectoryEntry& entry : FindEntries(program_dir_, ".gsl")) {
    if (entry.is_directory || EqualsIgnoringCase(entry.name, kDefaultLibrary)) continue;
    items_.push_back(std::move(entry.name));
  }
  std::sort(items_.begin(), items_.end(), ListedBefore);
  Or(observer_).ListChanged();
}

void FormModel::Add(const std::vector<bool>& selected) { Run(add_, "inserted", selected); }

void FormModel::Remove(const std::vector<bool>& selected) { Run(remove_, "removed", selected); }

void FormModel::SetState(FormState state) {
  const bool enabled_before = ButtonsEnabled();
  state_ = state;
  if (ButtonsEnabled() != enabled_before) Or(observer_).ButtonsChanged();
}

void FormModel::SetProgressMaximum(int maximum) {
  // As the bar was designed: a position beyond the new maximum drops to it.
  progress_maximum_ = maximum;
  progress_position_ = std::clamp(progress_position_, 0, std::max(maximum, 0));
  Or(observer_).ProgressChanged();
}

void FormModel::SetProgressPosition(int position) {
  progress_position_ = std::clamp(position, 0, std::max(progress_maximum_, 0));
  Or(observer_).ProgressChanged();
}

BatchReport FormModel::RunOne(const BatchOperation& operation, const std::string& source,
                              const std::string& target, const BatchProgress& progress) {
  BatchReport failed;
  failed.failed_whole = true;
  // Another program's operation may be changing the default library or hold
  // the scratch files; the window waits a little, then names the library it
  // could not process, and stays alive.
  ScratchSession hold(target, lock_wait_);
  if (!hold.status().ok()) {
    failed.status = hold.status();
    return failed;
  }
  try {
    return operation(source, target, progress);
  } catch (const std::exception& e) {
    // Out of memory, say: one library fails, the window and the run go on.
    failed.status = Status(Fault::kNothingDone, source, 0, e.what());
    return failed;
  }
}

void FormModel::Run(const BatchOperation& operation, const char* last_word,
                    const std::vector<bool>& selected) {
  if (state_ != FormState::kIdle) return;
  FormObserver& observer = Or(observer_);
  RunReport report;
  report.set_program_dir(program_dir_);
  SetProgressMaximum(static_cast<int>(items_.size()));
  SetState(FormState::kRunning);

  // A case-insensitive file system would open a "VELK.GSL" for "velk.gsl".
  const std::string target_name = ResolveNameIgnoringCase(program_dir_, kDefaultLibrary);
  const std::string target = program_dir_ + target_name;
  report.set_default_library(target_name);
  RepaintPacer pacer(observer);
  const BatchProgress progress = [&pacer](int64_t, int64_t) { pacer.IfDue(); };
  {
    // The default library as it was before this run, whatever the run does.
    fs::BackupScope backups;
    for (size_t i = 0; i < items_.size(); ++i) {
      SetProgressPosition(static_cast<int>(i + 1));
      const bool is_selected = i < selected.size() && selected[i];
      if (!is_selected) {
        pacer.IfDue();
        continue;
      }
      pacer.Now();  // before a library that may take long
      report.Add(items_[i], RunOne(operation, program_dir_ + items_[i], target, progress));
    }
    if (!backups.kept().empty()) {
      report.KeptBackup(target_name, fs::BaseName(backups.kept().front()));
    }
  }

  SetState(FormState::kReporting);
  observer.ShowReport({report.Text(last_word),
                       report.HasProblems() ? ReportIcon::kWarning : ReportIcon::kInformation});
  SetState(FormState::kIdle);
}

}  // namespace kestav::ui

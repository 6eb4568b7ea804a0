#include "ui/form_model.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "container/scratch_files.h"
#include "layers/reapply.h"
#include "layers/recorded_batch.h"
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
  void StatesChanged() override {}
  bool Ask(const std::string&) override { return false; }
};

FormObserver& Or(FormObserver* observer) {
  static NoObserver none;
  return observer ? *observer : none;
}

}  // namespace

FormModel::FormModel(std::string program_dir)
    : program_dir_(std::move(program_dir)),
      add_([](const std::string& source, const std::string& library, const BatchProgress& progress) {
        return layers::RecordedMerge(source, library, progress);
      }),
      remove_([](const std::string& source, const std::string& library, const BatchProgress& progress) {
        return layers::RecordedSplit(source, library, progress);
      }),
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
  // The list's order is also the order of a run, which decides who wins a
  // gob that two libraries hold: the same on every file system.
  std::sort(items_.begin(), items_.end(), ListedBefore);
  const size_t found = items_.size();
  ReadStates();
  // Libraries the record lists whose file is gone come after, by name.
  for (size_t i = found; i < library_states_.libraries.size(); ++i) {
    items_.push_back(library_states_.libraries[i].file);
  }
  std::sort(items_.begin() + static_cast<ptrdiff_t>(found), items_.end(), ListedBefore);
  ReadStates();
  Or(observer_).ListChanged();
  CheckDefaultLibrary();
}

std::string FormModel::DefaultLibraryName() const {
  return ResolveNameIgnoringCase(program_dir_, kDefaultLibrary);
}

// The states of the items, from the default library's record; the files
// among the items are those found, in list order.
void FormModel::ReadStates() {
  std::vector<std::string> files;
  for (const std::string& item : items_) {
    if (HoldsFile(program_dir_, item)) files.push_back(item);
  }
  library_states_ = states_reader_.Read(program_dir_, DefaultLibraryName(), files);
  // The states in the order of the items.
  states_.clear();
  std::vector<layers::CustomLibrary> ordered;
  for (const std::string& item : items_) {
    auto it = std::find_if(library_states_.libraries.begin(), library_states_.libraries.end(),
                           [&](const layers::CustomLibrary& lib) { return lib.file == item; });
    if (it == library_states_.libraries.end()) {
      // Its file is gone, and the record no longer lists it (it was removed).
      layers::CustomLibrary gone;
      gone.file = item;
      gone.exists = false;
      it = library_states_.libraries.insert(library_states_.libraries.end(), gone);
    }
    states_.push_back(DescribeItem(library_states_, static_cast<size_t>(it - library_states_.libraries.begin()),
                                   DefaultLibraryName()));
    ordered.push_back(*it);
  }
  // Gone layers not yet among the items stay at the end, for Refresh.
  for (const layers::CustomLibrary& lib : library_states_.libraries) {
    if (std::find(items_.begin(), items_.end(), lib.file) == items_.end()) ordered.push_back(lib);
  }
  library_states_.libraries = std::move(ordered);
}

// After a refresh: a default library that the simulator's update replaced
// holds none of the custom libraries its record lists. The user chooses
// between adding them again and leaving it as it is.
void FormModel::CheckDefaultLibrary() {
  const std::string name = DefaultLibraryName();
  if (library_states_.has_record && !HoldsFile(program_dir_, name)) {
    Or(observer_).ShowReport(
        {name + " is not in this folder. Its record of layers lists " +
             std::to_string(library_states_.libraries.size()) +
             " custom libraries; put it back (gsltool undo " + name +
             " puts back the backup) before Add or Remove.",
         ReportIcon::kWarning});
    return;
  }
  if (library_states_.replaced_layers.empty()) return;
  const std::vector<std::string> layers = library_states_.replaced_layers;
  if (Or(observer_).Ask(ReplacedQuestion(library_states_, name))) {
    AddAgain(layers);
    return;
  }
  std::vector<std::string> notices;
  const Status s = layers::MarkStale(program_dir_ + name, &notices);
  if (!s.ok()) Or(observer_).ShowReport({s.Describe(), ReportIcon::kWarning});
  ReadStates();
  Or(observer_).StatesChanged();
}

std::vector<size_t> FormModel::Indexes(const std::vector<bool>& selected) const {
  std::vector<size_t> indexes;
  for (size_t i = 0; i < selected.size() && i < states_.size(); ++i) {
    if (selected[i]) indexes.push_back(i);
  }
  return indexes;
}

std::string FormModel::AddPreview(const std::vector<bool>& selected) const {
  return ui::AddPreview(library_states_, Indexes(selected), DefaultLibraryName());
}

std::string FormModel::RemovePreview(const std::vector<bool>& selected) const {
  return ui::RemovePreview(library_states_, Indexes(selected), DefaultLibraryName());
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
      const bool adding = std::string(last_word) == "inserted";
      if (adding && i < states_.size() && !states_[i].exists) {
        // A library listed for its record alone: its file is gone.
        BatchReport gone;
        gone.failed_whole = true;
        gone.status = Status(Fault::kNothingDone, program_dir_ + items_[i], 0,
                             "its file is gone; Add needs it (Remove takes out what it put in)");
        report.Add(items_[i], gone);
        continue;
      }
      report.Add(items_[i], RunOne(operation, program_dir_ + items_[i], target, progress));
    }
    if (!backups.kept().empty()) {
      report.KeptBackup(target_name, fs::BaseName(backups.kept().front()));
    }
  }
  ReadStates();
  observer.StatesChanged();

  SetState(FormState::kReporting);
  observer.ShowReport({report.Text(last_word),
                       report.HasProblems() ? ReportIcon::kWarning : ReportIcon::kInformation});
  SetState(FormState::kIdle);
}

// Adds again, as an Add run, the custom libraries of a default library that
// the simulator's update replaced, in their recorded order.
void FormModel::AddAgain(const std::vector<std::string>& layers) {
  FormObserver& observer = Or(observer_);
  RunReport report;
  report.set_program_dir(program_dir_);
  const std::string target_name = DefaultLibraryName();
  report.set_default_library(target_name);
  SetProgressMaximum(static_cast<int>(layers.size()));
  SetState(FormState::kRunning);
  RepaintPacer pacer(observer);
  layers::ReapplyReport again;
  Status s;
  {
    fs::BackupScope backups;
    ScratchSession hold(program_dir_ + target_name, lock_wait_);
    s = hold.status();
    if (s.ok()) {
      int done = 0;
      s = layers::Reapply(program_dir_ + target_name, false, [&](int64_t, int64_t) { pacer.IfDue(); },
                          &again);
      for (const auto& [layer, added] : again.added) {
        SetProgressPosition(++done);
        report.Add(layer, added);
      }
    }
    if (!backups.kept().empty()) report.KeptBackup(target_name, fs::BaseName(backups.kept().front()));
  }
  for (const std::string& layer : again.missing) {
    BatchReport gone;
    gone.failed_whole = true;
    gone.status = Status(Fault::kNothingDone, program_dir_ + layer, 0, "its file is gone; not added again");
    report.Add(layer, gone);
  }
  if (!s.ok() && again.added.empty()) {
    BatchReport failed;
    failed.failed_whole = true;
    failed.status = s;
    report.Add(target_name, failed);
  }
  SetProgressPosition(static_cast<int>(layers.size()));
  ReadStates();
  observer.StatesChanged();
  SetState(FormState::kReporting);
  observer.ShowReport({report.Text("inserted"),
                       report.HasProblems() ? ReportIcon::kWarning : ReportIcon::kInformation});
  SetState(FormState::kIdle);
}

}  // namespace kestav::ui

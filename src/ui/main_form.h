// The main window: the custom scenery libraries beside the program, and the
// buttons that add their gobs to the default library or remove them again.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "ops/batch.h"

class QCloseEvent;
class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace kestav::ui {

// The simulator's own library, the target of Add and Remove.
inline constexpr char kDefaultLibrary[] = "velk.gsl";

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // GuardedMerge or GuardedSplit, or a stand-in for them in tests.
  using BatchOperation = std::function<BatchReport(
      const std::string& source, const std::string& target, const BatchProgress& progress)>;

  // Builds the window for the libraries in program_dir (empty for the current
  // directory, else ending in '/') and fills the list before it is shown.
  explicit TForm1(std::string program_dir, QWidget* owner = nullptr);
  ~TForm1() override;

  // The controls, named as in the form designer, in declaration order.
  QGroupBox* GroupBox1;
  QListWidget* ListBox1;
  QPushButton* Button1;  // "Refresh List"
  QPushButton* Button2;  // "Exit"
  QPushButton* Button3;  // "Add"
  QLabel* Label1;
  QPushButton* Button4;  // "Remove"
  QLabel* Label2;
  QProgressBar* ProgressBar1;

  // Refills the list with the .gsl files of ProgramDir(), except the default
  // library, in the order the directory search returns them.
  void Button1Click(QObject* sender);
  // Closes the window, which ends the program.
  void Button2Click(QObject* sender);
  // Merges every selected library into the default library, then reports.
  void Button3Click(QObject* sender);
  // Removes the gobs of every selected library from the default library.
  void Button4Click(QObject* sender);
  // Remove, Add, Exit, then Refresh List take the state, in that order.
  void SetButtonsEnabled(bool enabled);

  const std::string& ProgramDir() const { return program_dir_; }
  // The file name of list item `row` as it is stored on disk (the item's text
  // is only its readable form).
  std::string ItemFileName(int row) const;
  // The maximum that Add or Remove gave the progress bar: the item count.
  int ProgressMaximum() const { return progress_maximum_; }

  // Replaces the two batches, for tests that watch a run from inside.
  void SetBatchOperations(BatchOperation add, BatchOperation remove);

 protected:
  // Closing is refused while a batch runs or its report is up.
  void closeEvent(QCloseEvent* event) override;

 private:
  void RunBatch(const BatchOperation& operation, const QString& last_word);
  BatchReport RunHoldingScratchFiles(const BatchOperation& operation, const std::string& source,
                                     const std::string& target, const BatchProgress& progress);
  void SetProgressMaximum(int maximum);
  // Lets the window repaint without taking any user input.
  void ShowProgress();

  std::string program_dir_;
  BatchOperation add_;
  BatchOperation remove_;
  int progress_maximum_ = 100;
  bool running_ = false;
};

}  // namespace kestav::ui

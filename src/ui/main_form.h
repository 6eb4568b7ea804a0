// The main window on Qt: draws the form model (form_model.h) with the
// designed layout (form_layout.h) and forwards the clicks to it.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "ui/form_model.h"

class QCloseEvent;
class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace kestav::ui {

class TForm1 : public QWidget, private FormObserver {
  Q_OBJECT

 public:
  using BatchOperation = FormModel::BatchOperation;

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

  void Button1Click(QObject* sender);  // Refresh List
  void Button2Click(QObject* sender);  // Exit: closes the window, which ends the program
  void Button3Click(QObject* sender);  // Add
  void Button4Click(QObject* sender);  // Remove
  // Remove, Add, Exit, then Refresh List take the state, in that order.
  void SetButtonsEnabled(bool enabled);

  const std::string& ProgramDir() const { return model_.ProgramDir(); }
  // The file name of list item `row` as it is stored on disk (the item's text
  // is only its readable form).
  std::string ItemFileName(int row) const;
  // The maximum that Add or Remove gave the progress bar: the item count.
  int ProgressMaximum() const { return model_.ProgressMaximum(); }

  // Replaces the two batches, for tests that watch a run from inside.
  void SetBatchOperations(BatchOperation add, BatchOperation remove);

 protected:
  // Closing is refused while a batch runs or its report is up.
  void closeEvent(QCloseEvent* event) override;

 private:
  void ListChanged() override;
  void ButtonsChanged() override;
  void ProgressChanged() override;
  void Repaint() override;
  void ShowReport(const FormReport& report) override;
  void StatesChanged() override;
  bool Ask(const std::string& question) override;
  std::vector<bool> Selection() const;
  void ShowPreviews();

  FormModel model_;
};

}  // namespace kestav::ui

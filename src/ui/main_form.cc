#include "ui/main_form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include "container/scratch_files.h"
#include "ops/guarded_batch.h"
#include "platform/backup.h"
#include "ui/platform_services.h"
#include "ui/run_report.h"

namespace kestav::ui {

namespace {

constexpr int kItemHeight = 13;
// How often a long batch lets the window repaint, in milliseconds.
constexpr int kRepaintInterval = 40;
// How long a library waits for another operation that holds the scratch files.
constexpr std::chrono::seconds kScratchWait(3);

// Rows of the list are 13 pixels high, as the form was designed.
class FixedRowHeight : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
  }
};

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption,
                        const QRect& geometry) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(geometry);
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption,
                  const QRect& geometry) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(geometry);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setWordWrap(true);
  return label;
}

}  // namespace

TForm1::TForm1(std::string program_dir, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      program_dir_(std::move(program_dir)),
      add_(GuardedMerge),
      remove_(GuardedSplit) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Kestav"));
  setFixedSize(365, 308);
  // Designed for "MS Sans Serif" 8 pt at 96 dpi: 11 pixels. Where that font
  // is missing, a sans-serif face of the same pixel size keeps the texts
  // inside the controls.
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  setFont(font);

  GroupBox1 = new QGroupBox(QStringLiteral("Available Custom Gobs"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(16, 8, 193, 273);

  ListBox1 = new QListWidget(GroupBox1);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox1->setGeometry(24, 24, 145, 201);
  ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListBox1->setSortingEnabled(false);
  ListBox1->setUniformItemSizes(true);
  ListBox1->setItemDelegate(new FixedRowHeight(ListBox1));

  Button1 = MakeButton(GroupBox1, "Button1", QStringLiteral("Refresh List"), {24, 240, 145, 25});
  Button2 = MakeButton(this, "Button2", QStringLiteral("Exit"), {288, 272, 65, 25});
  Button3 = MakeButton(this, "Button3", QStringLiteral("Add"), {216, 56, 137, 25});
  Label1 = MakeLabel(this, "Label1", QStringLiteral("Add selected gobs to the default GSL"),
                     {224, 96, 121, 41});
  Button4 = MakeButton(this, "Button4", QStringLiteral("Remove"), {216, 160, 137, 25});
  Label2 = MakeLabel(this, "Label2", QStringLiteral("Remove selected gobs from the default GSL"),
                     {224, 200, 121, 41});

  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setGeometry(216, 16, 137, 9);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);

  setTabOrder(ListBox1, Button1);
  setTabOrder(Button1, Button2);
  setTabOrder(Button2, Button3);
  setTabOrder(Button3, Button4);
  ListBox1->setFocus();

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(Button3); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(Button4); });

  if (QScreen* shown_on = screen()) {
    QRect area = shown_on->availableGeometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  }

  Button1Click(this);
}

TForm1::~TForm1() = default;

void TForm1::Button1Click(QObject* /*sender*/) {
  ListBox1->clear();
  for (const DirectoryEntry& entry : FindEntries(program_dir_, ".gsl")) {
    if (entry.is_directory || EqualsIgnoringCase(entry.name, kDefaultLibrary)) continue;
    QByteArray name = QByteArray::fromStdString(entry.name);
    auto* item = new QListWidgetItem(QFile::decodeName(name), ListBox1);
    item->setData(Qt::UserRole, name);
  }
}

void TForm1::Button2Click(QObject* /*sender*/) { close(); }

void TForm1::Button3Click(QObject* /*sender*/) { RunBatch(add_, QStringLiteral("inserted")); }

void TForm1::Button4Click(QObject* /*sender*/) { RunBatch(remove_, QStringLiteral("removed")); }

void TForm1::SetButtonsEnabled(bool enabled) {
  Button4->setEnabled(enabled);
  Button3->setEnabled(Button4->isEnabled());
  Button2->setEnabled(Button3->isEnabled());
  Button1->setEnabled(Button2->isEnabled());
}

std::string TForm1::ItemFileName(int row) const {
  const QListWidgetItem* item = ListBox1->item(row);
  return item ? item->data(Qt::UserRole).toByteArray().toStdString() : std::string();
}

void TForm1::SetBatchOperations(BatchOperation add, BatchOperation remove) {
  add_ = std::move(add);
  remove_ = std::move(remove);
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (running_) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void TForm1::SetProgressMaximum(int maximum) {
  // As the bar was designed: a position beyond the new maximum drops to it.
  int position = std::clamp(ProgressBar1->value(), 0, std::max(maximum, 0));
  progress_maximum_ = maximum;
  // Qt animates a bar whose range is empty; one step keeps it still and empty.
  ProgressBar1->setRange(0, std::max(maximum, 1));
  ProgressBar1->setValue(position);
}

void TForm1::ShowProgress() {
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

BatchReport TForm1::RunHoldingScratchFiles(const BatchOperation& operation,
                                           const std::string& source, const std::string& target,
                                           const BatchProgress& progress) {
  // Another program's operation may hold the scratch files; the window waits
  // a little, then names the library it could not process, and stays alive.
  ScratchSession hold(kScratchWait);
  if (!hold.status().ok()) {
    BatchReport busy;
    busy.status = hold.status();
    busy.failed_whole = true;
    return busy;
  }
  return operation(source, target, progress);
}

void TForm1::RunBatch(const BatchOperation& operation, const QString& last_word) {
  RunReport report;
  report.set_program_dir(program_dir_);
  running_ = true;
  SetProgressMaximum(ListBox1->count());
  SetButtonsEnabled(false);

  // A case-insensitive file system would open a "VELK.GSL" for "velk.gsl".
  const std::string target_name = ResolveNameIgnoringCase(program_dir_, kDefaultLibrary);
  const std::string target = program_dir_ + target_name;
  QElapsedTimer since_repaint;
  since_repaint.start();
  const BatchProgress progress = [&](int64_t, int64_t) {
    if (since_repaint.elapsed() < kRepaintInterval) return;
    ShowProgress();
    since_repaint.restart();
  };

  {
    // The default library as it was before this run, whatever the run does.
    fs::BackupScope backups;
    for (int i = 0; i < ListBox1->count(); ++i) {
      ProgressBar1->setValue(i + 1);
      const bool selected = ListBox1->item(i)->isSelected();
      if (selected || since_repaint.elapsed() >= kRepaintInterval) {
        ShowProgress();  // before a library that may take long
        since_repaint.restart();
      }
      if (!selected) continue;
      const std::string name = ItemFileName(i);
      report.Add(name, RunHoldingScratchFiles(operation, program_dir_ + name, target, progress));
    }
    if (!backups.kept().empty()) {
      const std::string& kept = backups.kept().front();
      report.KeptBackup(target_name, kept.substr(DirectoryPart(kept).size()));
    }
  }

  ShowMessage(FocusWindow(), QFile::decodeName(QByteArray::fromStdString(report.Text(
                                 last_word.toStdString()))),
              QStringLiteral("Kestav"),
              report.HasProblems() ? MessageKind::kWarning : MessageKind::kInformation);
  SetButtonsEnabled(true);
  running_ = false;
}

}  // namespace kestav::ui

#include "ui/main_form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <utility>

#include "ui/form_layout.h"
#include "ui/platform_services.h"

namespace kestav::ui {

namespace {

// Rows of the list are as high as the form was designed with.
class FixedRowHeight : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
  }
};

// A control of the designed layout on `parent`, with its name and place.
template <typename Widget>
Widget* Place(Widget* widget, ControlId id) {
  const ControlDesign& design = Design(id);
  widget->setObjectName(QString::fromLatin1(design.name));
  widget->setGeometry(design.rect.left, design.rect.top, design.rect.width, design.rect.height);
  return widget;
}

QString Caption(ControlId id) { return QString::fromLatin1(Design(id).caption); }

QPushButton* MakeButton(QWidget* parent, ControlId id) {
  auto* button = Place(new QPushButton(Caption(id), parent), id);
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

QLabel* MakeLabel(QWidget* parent, ControlId id) {
  auto* label = Place(new QLabel(Caption(id), parent), id);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setWordWrap(true);
  return label;
}

QString Decoded(const std::string& bytes) {
  return QFile::decodeName(QByteArray::fromStdString(bytes));
}

}  // namespace

TForm1::TForm1(std::string program_dir, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      model_(std::move(program_dir)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromLatin1(kWindowTitle));
  setFixedSize(kClientWidth, kClientHeight);
  // Where the designed font is missing, a sans-serif face of the same pixel
  // size keeps the texts inside the controls.
  QFont font(QString::fromLatin1(kFontFace));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(kFontPixels);
  setFont(font);

  GroupBox1 = Place(new QGroupBox(Caption(ControlId::kGroupBox1), this), ControlId::kGroupBox1);
  ListBox1 = Place(new QListWidget(GroupBox1), ControlId::kListBox1);
  ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListBox1->setSortingEnabled(false);
  ListBox1->setUniformItemSizes(true);
  ListBox1->setItemDelegate(new FixedRowHeight(ListBox1));
  Button1 = MakeButton(GroupBox1, ControlId::kButton1);
  Button2 = MakeButton(this, ControlId::kButton2);
  Button3 = MakeButton(this, ControlId::kButton3);
  Label1 = MakeLabel(this, ControlId::kLabel1);
  Button4 = MakeButton(this, ControlId::kButton4);
  Label2 = MakeLabel(this, ControlId::kLabel2);
  ProgressBar1 = Place(new QProgressBar(this), ControlId::kProgressBar1);
  ProgressBar1->setTextVisible(false);
  ProgressChanged();

  QWidget* previous = nullptr;
  for (ControlId id : FocusOrder()) {
    QWidget* widget = findChild<QWidget*>(QString::fromLatin1(Design(id).name));
    if (previous) setTabOrder(previous, widget);
    previous = widget;
  }
  ListBox1->setFocus();

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(Button3); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(Button4); });

  if (QScreen* shown_on = screen()) {
    QRect area = shown_on->availableGeometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  }

  model_.SetObserver(this);
  model_.Refresh();
}

TForm1::~TForm1() { model_.SetObserver(nullptr); }

void TForm1::Button1Click(QObject* /*sender*/) { model_.Refresh(); }

void TForm1::Button2Click(QObject* /*sender*/) { close(); }

void TForm1::Button3Click(QObject* /*sender*/) { model_.Add(Selection()); }

void TForm1::Button4Click(QObject* /*sender*/) { model_.Remove(Selection()); }

void TForm1::SetButtonsEnabled(bool enabled) {
  Button4->setEnabled(enabled);
  Button3->setEnabled(Button4->isEnabled());
  Button2->setEnabled(Button3->isEnabled());
  Button1->setEnabled(Button2->isEnabled());
}

std::string TForm1::ItemFileName(int row) const {
  const auto& items = model_.Items();
  return row >= 0 && static_cast<size_t>(row) < items.size() ? items[static_cast<size_t>(row)]
                                                              : std::string();
}

void TForm1::SetBatchOperations(BatchOperation add, BatchOperation remove) {
  model_.SetBatchOperations(std::move(add), std::move(remove));
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (!model_.MayClose()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

std::vector<bool> TForm1::Selection() const {
  std::vector<bool> selected(static_cast<size_t>(ListBox1->count()));
  for (int i = 0; i < ListBox1->count(); ++i) {
    selected[static_cast<size_t>(i)] = ListBox1->item(i)->isSelected();
  }
  return selected;
}

void TForm1::ListChanged() {
  ListBox1->clear();
  for (const std::string& name : model_.Items()) new QListWidgetItem(Decoded(name), ListBox1);
}

void TForm1::ButtonsChanged() { SetButtonsEnabled(model_.ButtonsEnabled()); }

void TForm1::ProgressChanged() {
  ProgressBar1->setRange(0, model_.ProgressDrawnMaximum());
  ProgressBar1->setValue(model_.ProgressPosition());
}

void TForm1::Repaint() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

void TForm1::ShowReport(const FormReport& report) {
  ShowMessage(FocusWindow(), Decoded(report.text), QString::fromLatin1(kWindowTitle),
              report.icon == ReportIcon::kWarning ? MessageKind::kWarning
                                                  : MessageKind::kInformation);
}

}  // namespace kestav::ui

/*
 * Builds the fixed-size main window from the designed layout and ties it to a FormModel that holds
 * all state. Clicks and selection changes go to model_, and model_ calls back through the
 * FormObserver overrides to rebuild the list, set marks and tooltips, enable buttons, move the
 * progress bar, ask questions and show reports. List rows are kept in the order of model_.Items(),
 * so the selection flags handed to Add, Remove and the previews line up with the model's libraries
 * by index. Item marks are vector icons drawn at the size they are shown.
 */
#include "ui/main_form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QGroupBox>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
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
  // Keeps the base width but fixes the height at kItemHeight, so a font or icon of another size
  // does not change the designed row height.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
  }
};

// A control of the designed layout on `parent`, with its name and place.
template <typename Widget>
Widget* Place(Widget* widget, ControlId id) {
  // The object name set here is what the constructor later finds the control by when it sets the
  // tab order.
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

// Turns file-system bytes into display text; the model keeps the bytes, which is why ItemFileName
// returns them rather than the item's text.
QString Decoded(const std::string& bytes) {
  return QFile::decodeName(QByteArray::fromStdString(bytes));
}

constexpr int kMarkSize = 9;

// The mark drawn beside an item's name: a filled dot for a library that is
// in the default library, a ring for one whose file is gone, half a dot for
// one partly covered; green when all is well, amber when its file changed,
// grey without a record, red when something needs looking at. Drawn at the
// size it is shown, so that it stays sharp on a screen of more dots per inch.
class MarkEngine : public QIconEngine {
 public:
  explicit MarkEngine(ItemMark mark) : mark_(mark) {}
  QIconEngine* clone() const override { return new MarkEngine(mark_); }
  QString key() const override { return QStringLiteral("kestav-mark"); }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Designed in a square of kMarkSize: a dot of 7 with a pen of 1.
    const qreal side = qMin(rect.width(), rect.height());
    // Centres the largest square that fits and scales it so kMarkSize units fill it: a rect of 18
    // by 20 gives side 18, a shift of 1 down and a scale of 2, so the dot of 7 is drawn 14 pixels
    // wide.
    painter->translate(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2);
    painter->scale(side / kMarkSize, side / kMarkSize);
    Draw(*painter);
    painter->restore();
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
  }

 private:
  void Draw(QPainter& paint) const {
    // The dot leaves one unit on each side, so a pen of up to 2 units centred on its edge stays
    // inside the square of 9.
    const QRectF dot(1, 1, kMarkSize - 2, kMarkSize - 2);
    const QColor green(0x2e, 0x8b, 0x3a), amber(0xd0, 0x8a, 0x10), grey(0x80, 0x80, 0x80),
        red(0xc0, 0x20, 0x20);
    const auto filled = [&](const QColor& colour) {
      paint.setBrush(colour);
      paint.setPen(QPen(colour, 1));
      paint.drawEllipse(dot);
    };
    switch (mark_) {
      case ItemMark::kNone: break;
      case ItemMark::kAdded: filled(green); break;
      case ItemMark::kPartly:
        paint.setPen(QPen(green, 1));
        paint.drawEllipse(dot);
        paint.setBrush(green);
        // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock:
        // starting at 90 and spanning 180 degrees fills the left half inside the ring drawn just
        // before.
        paint.drawPie(dot, 90 * 16, 180 * 16);
        break;
      case ItemMark::kChanged: filled(amber); break;
      case ItemMark::kGone: paint.setPen(QPen(grey, 1.5)); paint.drawEllipse(dot); break;
      case ItemMark::kUnrecorded: filled(grey); break;
      case ItemMark::kProblem: filled(red); break;
    }
  }

  ItemMark mark_;
};

QIcon MarkIcon(ItemMark mark) { return QIcon(new MarkEngine(mark)); }

}  // namespace

// CustomizeWindowHint drops the default title-bar buttons, so only the title, system menu and
// close button listed here remain.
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

  // ListBox1 and Button1 are children of the group box, so their designed rectangles are measured
  // from its corner, not the window's.
  GroupBox1 = Place(new QGroupBox(Caption(ControlId::kGroupBox1), this), ControlId::kGroupBox1);
  ListBox1 = Place(new QListWidget(GroupBox1), ControlId::kListBox1);
  ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Unsorted, so row i always shows model_.Items()[i]; Selection and ItemFileName depend on that.
  ListBox1->setSortingEnabled(false);
  ListBox1->setUniformItemSizes(true);
  ListBox1->setItemDelegate(new FixedRowHeight(ListBox1));
  ListBox1->setIconSize(QSize(kMarkSize, kMarkSize));
  Button1 = MakeButton(GroupBox1, ControlId::kButton1);
  Button2 = MakeButton(this, ControlId::kButton2);
  Button3 = MakeButton(this, ControlId::kButton3);
  Label1 = MakeLabel(this, ControlId::kLabel1);
  Button4 = MakeButton(this, ControlId::kButton4);
  Label2 = MakeLabel(this, ControlId::kLabel2);
  ProgressBar1 = Place(new QProgressBar(this), ControlId::kProgressBar1);
  ProgressBar1->setTextVisible(false);
  // Gives the bar the model's range and position before the model has an observer to report to.
  ProgressChanged();

  QWidget* previous = nullptr;
  // Chains the controls in FocusOrder by the names Place gave them; findChild searches all
  // descendants, so controls inside the group box are found too.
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
  connect(ListBox1, &QListWidget::itemSelectionChanged, this, [this] { ShowPreviews(); });

  if (QScreen* shown_on = screen()) {
    QRect area = shown_on->availableGeometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  }

  // The observer is set before Refresh, so Refresh's callbacks fill the list, marks and buttons
  // before main shows the window.
  model_.SetObserver(this);
  model_.Refresh();
}

// The model is a member and is destroyed after this body runs, so clearing the observer first
// keeps it from calling into a form being torn down.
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

// Any row outside the items, such as -1, gives an empty name.
std::string TForm1::ItemFileName(int row) const {
  const auto& items = model_.Items();
  return row >= 0 && static_cast<size_t>(row) < items.size() ? items[static_cast<size_t>(row)]
                                                              : std::string();
}

void TForm1::SetBatchOperations(BatchOperation add, BatchOperation remove) {
  model_.SetBatchOperations(std::move(add), std::move(remove));
}

// Exit reaches this too, since close() sends the same event; ignoring it leaves the window open
// and the program running.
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
  // clear deletes the old items; each new item, created with the list as parent, is appended to it
  // and owned by it.
  ListBox1->clear();
  for (const std::string& name : model_.Items()) new QListWidgetItem(Decoded(name), ListBox1);
  StatesChanged();
}

// Each item's mark and tooltip; a library whose file is gone in grey.
void TForm1::StatesChanged() {
  const auto& states = model_.ItemStates();
  // Stops at the shorter of the rows and the states, so neither is read past its end.
  for (int i = 0; i < ListBox1->count() && static_cast<size_t>(i) < states.size(); ++i) {
    const ItemState& state = states[static_cast<size_t>(i)];
    QListWidgetItem* item = ListBox1->item(i);
    item->setIcon(MarkIcon(state.mark));
    item->setToolTip(Decoded(state.tooltip));
    item->setForeground(state.exists ? palette().text() : palette().placeholderText());
  }
  ShowPreviews();
}

// What Add and Remove would do for the selection, on their buttons.
void TForm1::ShowPreviews() {
  const std::vector<bool> selected = Selection();
  Button3->setToolTip(Decoded(model_.AddPreview(selected)));
  Button4->setToolTip(Decoded(model_.RemovePreview(selected)));
}

// The box is owned by whichever window is active, such as another box that is up, and by the form
// when none is.
bool TForm1::Ask(const std::string& question) {
  return AskYesNo(FocusWindow() ? FocusWindow() : this, Decoded(question),
                  QString::fromLatin1(kWindowTitle));
}

void TForm1::ButtonsChanged() { SetButtonsEnabled(model_.ButtonsEnabled()); }

void TForm1::ProgressChanged() {
  ProgressBar1->setRange(0, model_.ProgressDrawnMaximum());
  ProgressBar1->setValue(model_.ProgressPosition());
}

// Runs pending events but holds back mouse and keyboard input, so the window redraws during a
// batch without a click starting another action mid-run.
void TForm1::Repaint() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

void TForm1::ShowReport(const FormReport& report) {
  ShowMessage(FocusWindow(), Decoded(report.text), QString::fromLatin1(kWindowTitle),
              report.icon == ReportIcon::kWarning ? MessageKind::kWarning
                                                  : MessageKind::kInformation);
}

}  // namespace kestav::ui

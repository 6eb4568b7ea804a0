// Shows the main window on the example scenery folder (kestav_example) and
// saves pictures of it, for a reviewer to look at, at the dots per inch of
// the X server it runs under:
//  - the report boxes of an Add of airfield.gsl (which carries one of
//    velk.gsl's gobs unchanged, as mods often do) and of the Remove that
//    follows; both reports must say what happened to each gob, word for
//    word, and the Remove must give velk.gsl back its gobs, byte for byte;
//  - the list with a mark for each library's state (two added, one partly
//    covered, one changed since, one whose file is gone, one not added),
//    the tooltip of an item and the Add button's tooltip for a selection;
//  - the question that velk.gsl was replaced by the simulator's update,
//    answered Yes, and the list once the libraries are back on top.
//   ui_screenshot OUTDIR EXAMPLE [SUFFIX]   (under an X server, e.g. xvfb-run)
// SUFFIX goes at the end of each picture's name ("-144dpi").
#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QtTest>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>

#include "scenery.h"
#include "support/test_support.h"
#include "ui/main_form.h"

namespace {

using kestav::testing::PatternGob;
using kestav::testing::SceneryLibrary;
using kestav::testing::WriteBytes;

kestav::testing::Bytes Library(const std::vector<std::string>& names) {
  std::vector<kestav::testing::RawEntry> entries;
  const auto start = static_cast<uint32_t>(24 + 32 * names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    entries.push_back({start + static_cast<uint32_t>(32 * i), 32, 32, names[i]});
  }
  return kestav::testing::RawContainer(entries, kestav::testing::Pattern(32 * names.size(), 7));
}

bool SavePicture(const QPixmap& picture, const QString& file) {
  if (picture.isNull() || !picture.save(file)) {
    std::fprintf(stderr, "cannot save %s\n", qPrintable(file));
    return false;
  }
  std::printf("saved %s (%dx%d)\n", qPrintable(file), picture.width(), picture.height());
  return true;
}

bool Save(QWidget* window, const QString& file) {
  return SavePicture(window->screen()->grabWindow(window->winId()), file);
}

// The tooltip that is up: a window of its own.
QWidget* ShownTip() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->inherits("QTipLabel") && w->isVisible()) return w;
  }
  return nullptr;
}

// A picture of the screen around the window and the tooltip that is up.
bool SaveWithTip(QWidget* window, const QString& file) {
  QRect area = window->frameGeometry();
  if (QWidget* tip = ShownTip()) area = area.united(tip->frameGeometry());
  area = area.adjusted(-8, -8, 8, 8).intersected(window->screen()->geometry());
  return SavePicture(window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()),
                     file);
}

// Answers the modal boxes as they come up, in order: saves a picture of
// each (where a file is named), keeps its text, and presses its button.
class Boxes {
 public:
  struct Answer {
    QString file;  // "" for no picture
    QMessageBox::StandardButton button = QMessageBox::Ok;
  };

  Boxes(QString out, QString suffix) : out_(std::move(out)), suffix_(std::move(suffix)) {
    QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
  }
  // The boxes that the next click brings up.
  void Expect(std::deque<Answer> answers) {
    answers_ = std::move(answers);
    texts.clear();
    poll_.start(20);
  }
  bool ok = true;
  QStringList texts;

 private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || answers_.empty()) return;
    poll_.stop();
    const Answer answer = answers_.front();
    answers_.pop_front();
    (void)QTest::qWaitForWindowExposed(box);
    QTest::qWait(200);
    texts.push_back(box->text());
    if (!answer.file.isEmpty()) ok = Save(box, out_ + "/" + answer.file + suffix_ + ".png") && ok;
    box->button(answer.button)->click();
    if (!answers_.empty()) poll_.start(20);
  }

  QString out_, suffix_;
  std::deque<Answer> answers_;
  QTimer poll_;
};

bool Expect(bool that, const QString& what) {
  if (!that) std::fprintf(stderr, "%s\n", qPrintable(what));
  return that;
}

QListWidgetItem* Item(kestav::ui::TForm1& form, const QString& name) {
  const auto found = form.ListBox1->findItems(name, Qt::MatchExactly);
  return found.size() == 1 ? found[0] : nullptr;
}

// Selects exactly the named items.
void Select(kestav::ui::TForm1& form, const QStringList& names) {
  for (int i = 0; i < form.ListBox1->count(); ++i) {
    form.ListBox1->item(i)->setSelected(names.contains(form.ListBox1->item(i)->text()));
  }
}

// Asks `widget` for its tooltip at `at`, as a resting mouse does; the tip's text.
QString ShowTip(QWidget* widget, QPoint at) {
  QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
  QApplication::sendEvent(widget, &help);
  QTest::qWait(300);
  return ShownTip() ? QToolTip::text() : QString();
}

// The Add of airfield.gsl and the Remove after it, with their reports.
bool AddAndRemove(kestav::ui::TForm1& form, Boxes& boxes, const std::string& dir) {
  const auto before = kestav::testing::HeldGobs(kestav::testing::ReadBytes(dir + "velk.gsl"));
  bool ok = true;
  auto expect = [&](const char* what, const QString& expected) {
    const QString text = boxes.texts.value(0);
    ok = Expect(text == expected, QString("the %1's report:\n%2\ninstead of:\n%3").arg(what, text, expected)) && ok;
  };
  boxes.Expect({{"kestav-report"}});
  form.Button3->click();
  expect("Add", "1 gob files processed\n\n4 gob areas inserted\n"
                "In velk.gsl: 2 added, 1 replaced, 1 already in place (4 gobs)\n\n"
                "The previous velk.gsl is kept as velk.gsl.bak.\n\n"
                "1e0631.gob: the earlier gob is kept and comes back when airfield.gsl is removed\n\n"
                "1e0630.gob: already in place with the same bytes; they stay when airfield.gsl is "
                "removed");
  boxes.Expect({{"kestav-report-remove"}});
  form.Button4->click();
  expect("Remove", "1 gob files processed\n\n4 gob areas removed\n"
                   "In velk.gsl: 2 removed, 1 put back, 1 left as they are, 0 not present (4 gobs)\n\n"
                   "The previous velk.gsl is kept as velk.gsl.bak.\n\n"
                   "1e0631.gob: put back the earlier gob\n\n"
                   "1e0630.gob: left as it is: it was there, with the same bytes, before "
                   "airfield.gsl was added");
  return Expect(kestav::testing::HeldGobs(kestav::testing::ReadBytes(dir + "velk.gsl")) == before,
                "Remove did not give velk.gsl back its gobs") && ok;
}

// Five libraries added (coast.gsl after airfield.gsl covers one of its
// gobs), then bridges.gsl changed and depot.gsl deleted: each item's
// tooltip begins with its state, and a library whose file is gone is grey.
bool MakeStates(kestav::ui::TForm1& form, Boxes& boxes, const std::string& dir) {
  WriteBytes(dir + "coast.gsl", SceneryLibrary({PatternGob("1e0632.gob", 40, 21), PatternGob("210640.gob", 40, 22)}));
  WriteBytes(dir + "bridges.gsl", SceneryLibrary({PatternGob("1f0632.gob", 40, 23)}));
  WriteBytes(dir + "depot.gsl", SceneryLibrary({PatternGob("1e0640.gob", 40, 24)}));
  form.Button1->click();
  Select(form, {"airfield.gsl", "bridges.gsl", "coast.gsl", "depot.gsl", "harbour.gsl"});
  boxes.Expect({{""}});
  form.Button3->click();
  bool ok = Expect(boxes.texts.value(0).startsWith("5 gob files processed"), boxes.texts.value(0));
  WriteBytes(dir + "bridges.gsl", SceneryLibrary({PatternGob("1f0632.gob", 72, 25)}));
  std::filesystem::remove(dir + "depot.gsl");
  form.Button1->click();

  const struct {
    const char* item;
    const char* tooltip;
  } expected[] = {
      {"airfield.gsl", "Added, partly covered by coast.gsl (velk.gsl)."},
      {"bridges.gsl", "Added, its file has changed since (velk.gsl). Add again brings the new version."},
      {"coast.gsl", "Added (velk.gsl)."},
      {"harbour.gsl", "Added (velk.gsl)."},
      {"Mountain Roads.GSL", "Not added (velk.gsl)."},
      {"depot.gsl", "Added, its file is gone (velk.gsl)."},
  };
  ok = Expect(form.ListBox1->count() == 6, "six items") && ok;
  for (int i = 0; i < form.ListBox1->count() && i < 6; ++i) {
    const QListWidgetItem* item = form.ListBox1->item(i);
    ok = Expect(item->text() == expected[i].item, "item " + item->text()) && ok;
    ok = Expect(item->toolTip().startsWith(expected[i].tooltip), item->text() + ": " + item->toolTip()) && ok;
  }
  const QListWidgetItem* gone = Item(form, "depot.gsl");
  return Expect(gone && gone->foreground().color() == form.palette().placeholderText().color(),
                "depot.gsl is drawn in grey") && ok;
}

// Pictures of the list, of an item's tooltip and of the Add button's.
bool ShowTips(kestav::ui::TForm1& form, const QString& out, const QString& suffix) {
  Select(form, {"harbour.gsl"});
  QTest::qWait(200);
  bool ok = Save(&form, out + "/kestav-states" + suffix + ".png");
  QListWidgetItem* airfield = Item(form, "airfield.gsl");
  const QString tip = ShowTip(form.ListBox1->viewport(), form.ListBox1->visualItemRect(airfield).center());
  ok = Expect(!tip.isEmpty() && tip == airfield->toolTip(), "the item's tooltip: " + tip) && ok;
  ok = SaveWithTip(&form, out + "/kestav-tooltip" + suffix + ".png") && ok;
  QToolTip::hideText();

  Select(form, {"bridges.gsl", "Mountain Roads.GSL"});
  const QString add = ShowTip(form.Button3, form.Button3->rect().center());
  ok = Expect(add == "Add of 2 libraries puts in 1 new gob, replaces 1 gob of velk.gsl and finds 0 in place.", "the Add button's tooltip: " + add) && ok;
  ok = SaveWithTip(&form, out + "/kestav-tooltip-add" + suffix + ".png") && ok;
  QToolTip::hideText();
  Select(form, {});
  return ok;
}

// The simulator's update puts a changed stock velk.gsl in place: Refresh
// List asks once, and Yes adds the libraries again, but depot.gsl.
bool UpdateAndAddAgain(kestav::ui::TForm1& form, Boxes& boxes, const std::string& dir,
                       const QString& out, const QString& suffix) {
  WriteBytes(dir + "velk.gsl",
             SceneryLibrary({PatternGob("1e0630.gob", 48, 31), PatternGob("1e0631.gob", 48, 32),
                             PatternGob("1f0630.gob", 48, 33), PatternGob("1f0631.gob", 48, 34),
                             PatternGob("200650.gob", 48, 35)}));
  boxes.Expect({{"kestav-update", QMessageBox::Yes}, {"kestav-update-report"}});
  form.Button1->click();
  const QString question = boxes.texts.value(0), report = boxes.texts.value(1);
  bool ok = Expect(question.startsWith("velk.gsl was replaced (by an update or a file check?): 5 custom "
                                       "libraries are no longer in it"), "the question: " + question);
  ok = Expect(report.contains("depot.gsl: its file is gone; not added again"), "the report: " + report) && ok;
  const auto held = kestav::testing::HeldGobs(kestav::testing::ReadBytes(dir + "velk.gsl"));
  ok = Expect(held.count("210640.gob") && held.count("200650.gob"), "coast.gsl on the new velk.gsl") && ok;
  const QListWidgetItem* harbour = Item(form, "harbour.gsl");
  ok = Expect(harbour && harbour->toolTip().startsWith("Added (velk.gsl)."), "harbour.gsl added again") && ok;
  QTest::qWait(200);
  return Save(&form, out + "/kestav-states-updated" + suffix + ".png") && ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 3 && argc != 4) {
    std::fputs("Usage: ui_screenshot OUTDIR EXAMPLE [SUFFIX]\n", stderr);
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  const QString suffix = argc == 4 ? QString::fromLocal8Bit(argv[3]) : QString();
  QDir().mkpath(out);

  QTemporaryDir folder;
  const std::string dir = folder.path().toStdString() + "/";
  ::setenv("TEMP", (dir + "scratch/").c_str(), 1);
  QDir().mkpath(folder.path() + "/scratch");
  if (QProcess::execute(QString::fromLocal8Bit(argv[2]), {folder.path()}) != 0) return 1;
  WriteBytes(dir + "Mountain Roads.GSL", Library({"210650.gob"}));

  kestav::ui::TForm1 form(dir);
  Select(form, {"airfield.gsl"});
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  QTest::qWait(200);
  bool ok = Save(&form, out + "/kestav-window" + suffix + ".png");

  Boxes boxes(out, suffix);
  ok = AddAndRemove(form, boxes, dir) && ok;
  ok = MakeStates(form, boxes, dir) && ok;
  ok = ShowTips(form, out, suffix) && ok;
  ok = UpdateAndAddAgain(form, boxes, dir, out, suffix) && ok;
  return ok && boxes.ok ? 0 : 1;
}

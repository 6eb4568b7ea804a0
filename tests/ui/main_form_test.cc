// The main window driven through its real widgets, with real libraries on
// disk and the real report box.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QRegularExpression>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "ui/main_form.h"

using kestav::BatchProgress;
using kestav::BatchReport;
using kestav::testing::Bytes;
using kestav::ui::TForm1;

namespace {

// A library whose entries carry these names, each with a small block.
Bytes Library(const QStringList& names) {
  std::vector<std::string> plain;
  for (const QString& name : names) plain.push_back(name.toStdString());
  return kestav::testing::NamedLibrary(plain);
}

// The entry names of a library, in directory order.
QStringList EntryNames(const std::string& path) {
  Bytes b = kestav::testing::ReadBytes(path);
  QStringList names;
  if (b.size() < 24) return names;
  uint32_t count = kestav::testing::GetLE32(b, 12);
  for (uint32_t i = 0; i < count && 24 + 32 * (i + 1) <= b.size(); ++i) {
    const char* name = reinterpret_cast<const char*>(b.data() + 24 + 32 * i + 12);
    names << QString::fromLatin1(name, static_cast<int>(strnlen(name, 20)));
  }
  return names;
}

QStringList ItemTexts(const TForm1& form) {
  QStringList texts;
  for (int i = 0; i < form.ListBox1->count(); ++i) texts << form.ListBox1->item(i)->text();
  return texts;
}

QStringList SelectedTexts(const TForm1& form) {
  QStringList texts;
  for (int i = 0; i < form.ListBox1->count(); ++i) {
    if (form.ListBox1->item(i)->isSelected()) texts << form.ListBox1->item(i)->text();
  }
  return texts;
}

void Select(TForm1& form, const QStringList& texts) {
  for (const QString& text : texts) {
    const auto found = form.ListBox1->findItems(text, Qt::MatchExactly);
    QVERIFY2(found.size() == 1, qPrintable(text));
    found.front()->setSelected(true);
  }
}

bool AnyButtonEnabled(const TForm1& form) {
  return form.Button1->isEnabled() || form.Button2->isEnabled() || form.Button3->isEnabled() ||
         form.Button4->isEnabled();
}

// What the report box showed while it was up.
struct Report {
  bool shown = false;
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QWidget* owner = nullptr;
  bool buttons_enabled = true;
};

// Clicks `button`; once the report box is up, reads it and closes it with
// its OK button. The click returns when the handler has finished.
Report ClickAndReadReport(TForm1& form, QPushButton* button) {
  Report report;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || report.shown) return;
    report.shown = true;
    report.title = box->windowTitle();
    report.text = box->text();
    report.icon = box->icon();
    report.owner = box->parentWidget();
    report.buttons_enabled = AnyButtonEnabled(form);
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
  });
  poll.start(5);
  QTest::mouseClick(button, Qt::LeftButton);
  return report;
}

}  // namespace

class MainFormTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void refreshListsTheCustomLibraries();
  void addAndRemoveRunOverTheSelection_data();
  void addAndRemoveRunOverTheSelection();
  void emptyListShowsAStillEmptyBar();
  void defaultLibraryInOtherLetterCase();
  void librariesThatFailWholeCountNothing_data();
  void librariesThatFailWholeCountNothing();
  void eachRunKeepsTheLibraryBeforeIt();
  void scratchFilesHeldByAnotherProgram();
  void fileNamesThatAreNotUtf8();
  void windowRepaintsAndStaysOpenDuringARun();
  void textsFitTheirControls();

 private:
  std::string Path(const std::string& name) const { return dir_ + name; }
  void Write(const std::string& name, const QStringList& gobs) {
    kestav::testing::WriteBytes(Path(name), Library(gobs));
  }
  // A shown, active window on the folder.
  std::unique_ptr<TForm1> OpenForm() {
    auto form = std::make_unique<TForm1>(dir_);
    form->show();
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get())) return nullptr;
    return form;
  }

  std::unique_ptr<QTemporaryDir> temp_;
  std::string dir_;  // ends in '/'
};

void MainFormTest::init() {
  temp_ = std::make_unique<QTemporaryDir>();
  QVERIFY(temp_->isValid());
  dir_ = temp_->path().toStdString() + "/";
  // The scratch files of the operations go to a private directory.
  const std::string scratch = temp_->path().toStdString() + "-scratch/";
  std::filesystem::create_directory(scratch);
  ::setenv("TEMP", scratch.c_str(), 1);
  ::unsetenv("TMP");
  ::unsetenv("TMPDIR");
}

void MainFormTest::cleanup() {
  // Also names that QDir cannot spell.
  std::error_code ec;
  std::filesystem::remove_all(temp_->path().toStdString(), ec);
  std::filesystem::remove_all(temp_->path().toStdString() + "-scratch", ec);
  temp_.reset();
}

void MainFormTest::refreshListsTheCustomLibraries() {
  Write("second.gsl", {"c00001.gob"});
  Write("b.GSL", {"b00001.gob"});
  Write("A.gsl", {"a00001.gob"});
  Write("VELK.GSL", {"0a0001.gob"});  // the default library, in capitals
  std::filesystem::create_directory(Path("x.gsl"));
  std::filesystem::create_directory_symlink(Path("x.gsl"), Path("link.gsl"));
  kestav::testing::WriteText(Path("notes.txt"), "not a library");
  kestav::testing::WriteText(Path("c.gsl.bak"), "not a library");
  kestav::testing::WriteText(Path("gsl"), "not a library");

  // By name, whatever order the file system keeps: letters as capitals.
  TForm1 form(dir_);  // filled before it is ever shown
  QCOMPARE(ItemTexts(form), (QStringList{"A.gsl", "b.GSL", "second.gsl"}));

  // "Refresh List" reads the directory again; without the default library
  // the custom ones are still listed.
  std::filesystem::remove(Path("VELK.GSL"));
  std::filesystem::remove(Path("A.gsl"));
  Write("e.gsl", {"e00001.gob"});
  Write("_x.gsl", {"f00001.gob"});
  Write("Airfield.gsl", {"f00002.gob"});
  form.ListBox1->item(0)->setSelected(true);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  QCOMPARE(ItemTexts(form), (QStringList{"Airfield.gsl", "b.GSL", "e.gsl", "second.gsl", "_x.gsl"}));
}

void MainFormTest::addAndRemoveRunOverTheSelection_data() {
  QTest::addColumn<bool>("add");
  QTest::addColumn<QStringList>("velk_before");
  QTest::addColumn<QStringList>("selected");
  QTest::addColumn<QString>("report");
  QTest::addColumn<QStringList>("velk_after");

  // A run that changes velk.gsl keeps the library as it was before.
  const QString kept = "\n\nThe previous velk.gsl is kept as velk.gsl.bak.";

  // The libraries: A holds 3 gobs, B 5 and C 2; C's gobs are never in velk.gsl.
  // The gob that Add replaces is named, and kept for Remove.
  QTest::newRow("add two of three")
      << true << QStringList{"0a0001.gob", "0a0002.gob", "a00002.gob"}
      << QStringList{"A.gsl", "B.gsl"}
      << "2 gob files processed\n\n8 gob areas inserted\n"
         "In velk.gsl: 7 added, 1 replaced, 0 already in place (8 gobs)" + kept +
             "\n\na00002.gob: the earlier gob is kept and comes back when A.gsl is removed"
      << QStringList{"0a0001.gob", "0a0002.gob", "a00001.gob", "a00002.gob", "a00003.gob",
                     "b00001.gob", "b00002.gob", "b00003.gob", "b00004.gob", "b00005.gob"};
  // Every gob of a selected library counts, found in velk.gsl or not. A
  // velk.gsl that keeps no record splits as it always did, and says so.
  QTest::newRow("remove, one library absent")
      << false << QStringList{"0a0001.gob", "a00001.gob", "a00002.gob", "a00003.gob", "b00001.gob"}
      << QStringList{"A.gsl", "C.gsl"}
      << "2 gob files processed\n\n5 gob areas removed\n"
         "In velk.gsl: 3 removed, 0 put back, 0 left as they are, 2 not present (5 gobs)" + kept +
             "\n\nvelk.gsl keeps no record of layers, so nothing could be given back (gsltool "
             "layers velk.gsl --base CLEAN.gsl starts one from a clean copy)"
      << QStringList{"0a0001.gob", "b00001.gob"};
  QTest::newRow("add with nothing selected")
      << true << QStringList{"0a0001.gob"} << QStringList{}
      << "0 gob files processed\n\n0 gob areas inserted" << QStringList{"0a0001.gob"};
  QTest::newRow("remove with nothing selected")
      << false << QStringList{"a00001.gob"} << QStringList{}
      << "0 gob files processed\n\n0 gob areas removed" << QStringList{"a00001.gob"};
}

void MainFormTest::addAndRemoveRunOverTheSelection() {
  QFETCH(bool, add);
  QFETCH(QStringList, velk_before);
  QFETCH(QStringList, selected);
  QFETCH(QString, report);
  QFETCH(QStringList, velk_after);

  Write("velk.gsl", velk_before);
  Write("A.gsl", {"a00001.gob", "a00002.gob", "a00003.gob"});
  Write("B.gsl", {"b00001.gob", "b00002.gob", "b00003.gob", "b00004.gob", "b00005.gob"});
  Write("C.gsl", {"c00001.gob", "c00002.gob"});
  const Bytes velk_bytes = kestav::testing::ReadBytes(Path("velk.gsl"));

  auto form = OpenForm();
  QVERIFY(form);
  Select(*form, selected);
  const QStringList items = ItemTexts(*form);
  QCOMPARE(items.size(), 3);

  std::vector<int> positions;
  connect(form->ProgressBar1, &QProgressBar::valueChanged, this,
          [&](int value) { positions.push_back(value); });

  const Report seen = ClickAndReadReport(*form, add ? form->Button3 : form->Button4);
  QVERIFY(seen.shown);
  QCOMPARE(seen.text, report);
  QCOMPARE(seen.title, QStringLiteral("Kestav"));
  // A velk.gsl without a record could give nothing back: a warning.
  QCOMPARE(seen.icon, report.contains("keeps no record") ? QMessageBox::Warning
                                                         : QMessageBox::Information);
  QCOMPARE(seen.owner, form.get());  // the window that held the focus
  QVERIFY(!seen.buttons_enabled);

  // Every item moves the bar, selected or not; it stays full.
  QCOMPARE(positions, (std::vector<int>{1, 2, 3}));
  QCOMPARE(form->ProgressBar1->maximum(), 3);
  QCOMPARE(form->ProgressBar1->value(), 3);

  QVERIFY(form->Button1->isEnabled() && form->Button2->isEnabled() &&
          form->Button3->isEnabled() && form->Button4->isEnabled());
  QCOMPARE(ItemTexts(*form), items);
  QCOMPARE(SelectedTexts(*form).size(), selected.size());
  for (const QString& text : selected) QVERIFY(SelectedTexts(*form).contains(text));

  QCOMPARE(EntryNames(Path("velk.gsl")), velk_after);
  if (selected.isEmpty()) {
    QVERIFY(kestav::testing::ReadBytes(Path("velk.gsl")) == velk_bytes);
    QVERIFY(!kestav::testing::Exists(Path("velk.gsl.bak")));
  } else {
    QVERIFY(kestav::testing::ReadBytes(Path("velk.gsl.bak")) == velk_bytes);
  }
  // The custom libraries are only read.
  QCOMPARE(EntryNames(Path("A.gsl")).size(), 3);
}

void MainFormTest::emptyListShowsAStillEmptyBar() {
  Write("velk.gsl", {"0a0001.gob"});
  Write("A.gsl", {"a00001.gob"});
  auto form = OpenForm();
  QVERIFY(form);
  // A first run leaves the bar full.
  QCOMPARE(ClickAndReadReport(*form, form->Button3).text,
           QStringLiteral("0 gob files processed\n\n0 gob areas inserted"));
  QCOMPARE(form->ProgressBar1->value(), form->ProgressBar1->maximum());

  std::filesystem::remove(Path("A.gsl"));
  QTest::mouseClick(form->Button1, Qt::LeftButton);
  QCOMPARE(form->ListBox1->count(), 0);
  for (QPushButton* button : {form->Button3, form->Button4}) {
    const Report seen = ClickAndReadReport(*form, button);
    QCOMPARE(seen.text, button == form->Button3
                            ? QStringLiteral("0 gob files processed\n\n0 gob areas inserted")
                            : QStringLiteral("0 gob files processed\n\n0 gob areas removed"));
    QCOMPARE(form->ProgressMaximum(), 0);
    // Not the busy animation of an empty range, and nothing filled.
    QVERIFY(form->ProgressBar1->maximum() > form->ProgressBar1->minimum());
    QCOMPARE(form->ProgressBar1->value(), form->ProgressBar1->minimum());
    QVERIFY(form->Button1->isEnabled() && form->Button4->isEnabled());
  }
}

void MainFormTest::defaultLibraryInOtherLetterCase() {
  Write("Velk.GSL", {"0a0001.gob"});
  Write("A.gsl", {"a00001.gob", "a00002.gob"});
  auto form = OpenForm();
  QVERIFY(form);
  QCOMPARE(ItemTexts(*form), QStringList{"A.gsl"});
  Select(*form, {"A.gsl"});
  QCOMPARE(ClickAndReadReport(*form, form->Button3).text,
           QStringLiteral("1 gob files processed\n\n2 gob areas inserted\n"
                          "In Velk.GSL: 2 added, 0 replaced, 0 already in place (2 gobs)\n\n"
                          "The previous Velk.GSL is kept as Velk.GSL.bak."));
  QCOMPARE(EntryNames(Path("Velk.GSL")),
           (QStringList{"0a0001.gob", "a00001.gob", "a00002.gob"}));
  QVERIFY(!kestav::testing::Exists(Path("velk.gsl")));
}

// A library whose batch cannot run at all counts no gob and is named with
// the reason; the counts of the others keep their meaning (what the
// selected libraries hold).
void MainFormTest::librariesThatFailWholeCountNothing_data() {
  QTest::addColumn<QString>("velk");  // "missing", "read-only" or "sound"
  QTest::addColumn<bool>("add");
  QTest::addColumn<QStringList>("selected");
  QTest::addColumn<int>("gobs");
  // The reasons of the libraries not processed; %1 stands for the names.
  QTest::addColumn<QStringList>("not_processed");

  const QStringList both{"A.gsl", "B.gsl"};
  const QString no_velk = "%1: velk.gsl: cannot open: No such file or directory";
  QTest::newRow("add without velk.gsl") << "missing" << true << both << 0 << QStringList{no_velk};
  QTest::newRow("remove without velk.gsl")
      << "missing" << false << both << 0 << QStringList{no_velk};
  QTest::newRow("read-only velk.gsl")
      << "read-only" << true << both << 0
      << QStringList{"%1: velk.gsl: cannot write: file is read-only"};
  // A text file's header bytes "0000" would count 808464432 gobs.
  QTest::newRow("sources that are not libraries")
      << "sound" << true << QStringList{"A.gsl", "broken.gsl", "huge.gsl"} << 3
      << QStringList{"broken.gsl: not a library: directory runs past the end of the file "
                     "(entryCount 808464432, file 40 bytes)",
                     "huge.gsl: not a library: directory runs past the end of the file "
                     "(entryCount 2147483647, file 24 bytes)"};
}

void MainFormTest::librariesThatFailWholeCountNothing() {
  QFETCH(QString, velk);
  QFETCH(bool, add);
  QFETCH(QStringList, selected);
  QFETCH(int, gobs);
  QFETCH(QStringList, not_processed);

  Write("A.gsl", {"a00001.gob", "a00002.gob", "a00003.gob"});
  Write("B.gsl", {"b00001.gob"});
  kestav::testing::WriteText(Path("broken.gsl"), std::string(40, '0'));
  Bytes huge = Library({});
  kestav::testing::PutLE32(huge, 12, 0x7fffffff);
  kestav::testing::WriteBytes(Path("huge.gsl"), huge);
  if (velk != "missing") Write("velk.gsl", {"0a0001.gob"});
  if (velk == "read-only") ::chmod(Path("velk.gsl").c_str(), 0444);
  const bool had_velk = kestav::testing::Exists(Path("velk.gsl"));
  const Bytes velk_bytes = had_velk ? kestav::testing::ReadBytes(Path("velk.gsl")) : Bytes{};

  auto form = OpenForm();
  QVERIFY(form);
  Select(*form, selected);
  const QString head = QStringLiteral("%1 gob files processed\n\n%2 gob areas %3\n\nNot processed:")
                           .arg(selected.size())
                           .arg(gobs)
                           .arg(add ? "inserted" : "removed");
  // Libraries that fail alike share a line, named in the order of the list.
  QStringList lines;
  for (const QString& reason : not_processed) {
    lines << (reason.contains("%1") ? reason.arg(SelectedTexts(*form).join(", ")) : reason);
  }
  const QString tail = velk == "sound" ? "\n\nThe previous velk.gsl is kept as velk.gsl.bak." : "";

  Report seen = ClickAndReadReport(*form, add ? form->Button3 : form->Button4);
  // The line of true figures that follows the specified two where a library
  // was processed is checked elsewhere.
  seen.text.remove(QRegularExpression("\nIn [^\n]*\\(\\d+ gobs?\\)(?=\n)"));
  QVERIFY2(seen.text.startsWith(head + "\n") && seen.text.endsWith(tail), qPrintable(seen.text));
  QStringList seen_lines =
      seen.text.mid(head.size() + 1, seen.text.size() - head.size() - 1 - tail.size()).split('\n');
  seen_lines.sort();
  lines.sort();
  QCOMPARE(seen_lines, lines);
  QCOMPARE(seen.icon, QMessageBox::Warning);
  QCOMPARE(kestav::testing::Exists(Path("velk.gsl")), had_velk);
  if (velk == "sound") {
    QVERIFY(kestav::testing::ReadBytes(Path("velk.gsl.bak")) == velk_bytes);
  } else {
    QVERIFY(!had_velk || kestav::testing::ReadBytes(Path("velk.gsl")) == velk_bytes);
    QVERIFY(!kestav::testing::Exists(Path("velk.gsl.bak")));
  }
}

// The backup is one generation: each run that changes velk.gsl keeps the
// library as it was before that run, under the old file's own inode (a
// link, not a copy), and a run that changes nothing keeps the last backup.
void MainFormTest::eachRunKeepsTheLibraryBeforeIt() {
  Write("velk.gsl", {"0a0001.gob"});
  Write("A.gsl", {"a00001.gob", "a00002.gob"});
  kestav::testing::WriteText(Path("velk.gsl.bak"), "an older backup");
  const Bytes original = kestav::testing::ReadBytes(Path("velk.gsl"));
  struct stat before;
  QCOMPARE(::stat(Path("velk.gsl").c_str(), &before), 0);

  auto form = OpenForm();
  QVERIFY(form);
  Select(*form, {"A.gsl"});
  ClickAndReadReport(*form, form->Button3);
  QVERIFY(kestav::testing::ReadBytes(Path("velk.gsl.bak")) == original);
  struct stat backup;
  QCOMPARE(::stat(Path("velk.gsl.bak").c_str(), &backup), 0);
  QCOMPARE(backup.st_ino, before.st_ino);

  const Bytes merged = kestav::testing::ReadBytes(Path("velk.gsl"));
  ClickAndReadReport(*form, form->Button4);
  QVERIFY(kestav::testing::ReadBytes(Path("velk.gsl")) == original);
  QVERIFY(kestav::testing::ReadBytes(Path("velk.gsl.bak")) == merged);

  // Nothing left to remove: velk.gsl and its backup stay as they are.
  const Report seen = ClickAndReadReport(*form, form->Button4);
  QCOMPARE(seen.text, QStringLiteral("1 gob files processed\n\n2 gob areas removed\n"
                                     "In velk.gsl: 0 removed, 0 put back, 0 left as they "
                                     "are, 2 not present (2 gobs)"));
  QVERIFY(kestav::testing::ReadBytes(Path("velk.gsl.bak")) == merged);
}

// Another program holds the scratch files for the whole run: the window
// waits a few seconds for each library, names it with the reason, changes
// nothing and stays usable.
void MainFormTest::scratchFilesHeldByAnotherProgram() {
  Write("velk.gsl", {"0a0001.gob"});
  Write("A.gsl", {"a00001.gob"});
  const Bytes original = kestav::testing::ReadBytes(Path("velk.gsl"));
  const std::string scratch = std::getenv("TEMP");
  int ready[2];
  QCOMPARE(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    int fd = ::open((scratch + "tkgob.lock").c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], "x", 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  char c;
  QCOMPARE(::read(ready[0], &c, 1), 1);

  auto form = OpenForm();
  QVERIFY(form);
  Select(*form, {"A.gsl"});
  const auto started = std::chrono::steady_clock::now();
  const Report seen = ClickAndReadReport(*form, form->Button3);
  const auto waited = std::chrono::steady_clock::now() - started;
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);

  QVERIFY(waited >= std::chrono::seconds(3) && waited < std::chrono::seconds(10));
  const QString dir = QString::fromStdString(scratch.substr(0, scratch.size() - 1));
  QCOMPARE(seen.text, QStringLiteral("1 gob files processed\n\n0 gob areas inserted\n\n"
                                     "Not processed:\nA.gsl: another operation is using the "
                                     "scratch files in ") + dir);
  QCOMPARE(seen.icon, QMessageBox::Warning);
  QVERIFY(kestav::testing::ReadBytes(Path("velk.gsl")) == original);
  QVERIFY(AnyButtonEnabled(*form));
}

// A name written under another encoding still opens: the list keeps the
// bytes the directory gave, not the text shown.
void MainFormTest::fileNamesThatAreNotUtf8() {
  const std::string latin1 = "caf\xe9.gsl";
  Write(latin1, {"c00001.gob", "c00002.gob"});
  Write("velk.gsl", {"0a0001.gob"});
  auto form = OpenForm();
  QVERIFY(form);
  QCOMPARE(form->ListBox1->count(), 1);
  QCOMPARE(form->ItemFileName(0), latin1);
  form->ListBox1->item(0)->setSelected(true);
  const Report seen = ClickAndReadReport(*form, form->Button3);
  QCOMPARE(seen.text, QStringLiteral("1 gob files processed\n\n2 gob areas inserted\n"
                                     "In velk.gsl: 2 added, 0 replaced, 0 already in place "
                                     "(2 gobs)\n\nThe previous velk.gsl is kept as velk.gsl.bak."));
  QCOMPARE(EntryNames(Path("velk.gsl")), (QStringList{"0a0001.gob", "c00001.gob", "c00002.gob"}));
}

// Watches a run from inside the batch operation: between libraries the
// window goes on handling the requests that repaint it (queued events, not
// user input), the buttons are off, and the window cannot be closed under
// the batch.
void MainFormTest::windowRepaintsAndStaysOpenDuringARun() {
  Write("velk.gsl", {});  // locked for each library
  Write("A.gsl", {"a00001.gob"});
  Write("B.gsl", {"b00001.gob"});
  Write("C.gsl", {"c00001.gob"});
  auto form = OpenForm();
  QVERIFY(form);
  QCOMPARE(form->ListBox1->count(), 3);
  const QString first = form->ListBox1->item(0)->text();
  const QString last = form->ListBox1->item(2)->text();
  Select(*form, {first, last});

  int handled = 0;  // queued requests handled so far
  struct Call {
    std::string source, target;
    int position, handled;
    bool buttons_enabled, closed;
  };
  std::vector<Call> calls;
  auto watch = [&](const std::string& source, const std::string& target, const BatchProgress&) {
    calls.push_back({source, target, form->ProgressBar1->value(), handled,
                     AnyButtonEnabled(*form), form->close()});
    QMetaObject::invokeMethod(form.get(), [&] { ++handled; }, Qt::QueuedConnection);
    BatchReport report;
    report.count = static_cast<int32_t>(3 + calls.size());
    return report;
  };
  form->SetBatchOperations(watch, watch);

  const Report seen = ClickAndReadReport(*form, form->Button3);
  QCOMPARE(seen.text, QStringLiteral("2 gob files processed\n\n9 gob areas inserted"));
  QCOMPARE(calls.size(), size_t{2});
  QCOMPARE(calls[0].source, Path(first.toStdString()));
  QCOMPARE(calls[1].source, Path(last.toStdString()));
  for (const Call& call : calls) {
    QCOMPARE(call.target, Path("velk.gsl"));
    QVERIFY(!call.buttons_enabled);
    QVERIFY(!call.closed);
  }
  QCOMPARE(calls[0].position, 1);
  QCOMPARE(calls[1].position, 3);
  QCOMPARE(calls[1].handled, 1);
  QVERIFY(form->isVisible());
  // Idle again: the window closes.
  QVERIFY(form->close());
}

// The designed font may be missing; whatever face stands in must leave every
// caption whole inside its control.
void MainFormTest::textsFitTheirControls() {
  TForm1 form(dir_);
  QCOMPARE(QFontInfo(form.font()).pixelSize(), 11);
  for (QLabel* label : {form.Label1, form.Label2}) {
    QFontMetrics metrics(label->font());
    QRect needed = metrics.boundingRect(QRect(0, 0, label->width(), INT_MAX / 2),
                                        Qt::TextWordWrap | Qt::AlignHCenter, label->text());
    QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(),
             qPrintable(label->text()));
  }
  for (QPushButton* button : {form.Button1, form.Button2, form.Button3, form.Button4}) {
    QVERIFY2(QFontMetrics(button->font()).horizontalAdvance(button->text()) + 8 <= button->width(),
             qPrintable(button->text()));
  }
  QVERIFY(QFontMetrics(form.GroupBox1->font()).horizontalAdvance(form.GroupBox1->title()) + 16 <=
          form.GroupBox1->width());
}

QTEST_MAIN(MainFormTest)
#include "main_form_test.moc"

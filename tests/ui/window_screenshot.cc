// Shows the main window on the example scenery folder (kestav_example) and
// saves pictures of it and of the report boxes of an Add of airfield.gsl
// (which carries one of velk.gsl's gobs unchanged, as mods often do) and of
// the Remove that follows, for a reviewer to look at; fails unless both
// reports say what happened to each gob, word for word, and the Remove gives
// velk.gsl back its gobs, byte for byte:
//   ui_screenshot OUTDIR EXAMPLE   (under an X server, e.g. xvfb-run)
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <cstdlib>

#include "scenery.h"
#include "support/test_support.h"
#include "ui/main_form.h"

namespace {

kestav::testing::Bytes Library(const std::vector<std::string>& names) {
  std::vector<kestav::testing::RawEntry> entries;
  const auto start = static_cast<uint32_t>(24 + 32 * names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    entries.push_back({start + static_cast<uint32_t>(32 * i), 32, 32, names[i]});
  }
  return kestav::testing::RawContainer(entries, kestav::testing::Pattern(32 * names.size(), 7));
}

bool Save(QWidget* window, const QString& file) {
  QPixmap picture = window->screen()->grabWindow(window->winId());
  if (picture.isNull() || !picture.save(file)) {
    std::fprintf(stderr, "cannot save %s\n", qPrintable(file));
    return false;
  }
  std::printf("saved %s (%dx%d)\n", qPrintable(file), picture.width(), picture.height());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fputs("Usage: ui_screenshot OUTDIR EXAMPLE\n", stderr);
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);

  QTemporaryDir folder;
  const std::string dir = folder.path().toStdString() + "/";
  ::setenv("TEMP", (dir + "scratch/").c_str(), 1);
  QDir().mkpath(folder.path() + "/scratch");
  if (QProcess::execute(QString::fromLocal8Bit(argv[2]), {folder.path()}) != 0) return 1;
  kestav::testing::WriteBytes(dir + "Mountain Roads.GSL", Library({"210650.gob"}));

  kestav::ui::TForm1 form(dir);
  const auto airfield = form.ListBox1->findItems("airfield.gsl", Qt::MatchExactly);
  if (airfield.size() != 1) return 1;
  airfield[0]->setSelected(true);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  QTest::qWait(200);
  bool ok = Save(&form, out + "/kestav-window.png");

  // The reports of an Add and of the Remove after it, while each box is up.
  const auto before = kestav::testing::HeldGobs(kestav::testing::ReadBytes(dir + "velk.gsl"));
  QString file, text;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !poll.isActive()) return;
    poll.stop();
    (void)QTest::qWaitForWindowExposed(box);
    QTest::qWait(200);
    text = box->text();
    ok = Save(box, out + "/" + file) && ok;
    box->accept();
  });
  file = "kestav-report.png";
  poll.start(20);
  auto expect = [&](const char* what, const QString& expected) {
    if (text == expected) return;
    std::fprintf(stderr, "the %s's report:\n%s\ninstead of:\n%s\n", what, qPrintable(text),
                 qPrintable(expected));
    ok = false;
  };
  form.Button3->click();
  expect("Add", "1 gob files processed\n\n4 gob areas inserted\n"
                "In velk.gsl: 2 added, 1 replaced, 1 already in place (4 gobs)\n\n"
                "The previous velk.gsl is kept as velk.gsl.bak.\n\n"
                "1e0631.gob: the earlier gob is kept and comes back when airfield.gsl is removed\n\n"
                "1e0630.gob: already in place with the same bytes; they stay when airfield.gsl is "
                "removed");
  file = "kestav-report-remove.png";
  poll.start(20);
  form.Button4->click();
  expect("Remove", "1 gob files processed\n\n4 gob areas removed\n"
                   "In velk.gsl: 2 removed, 1 put back, 1 left as they are, 0 not present (4 gobs)\n\n"
                   "The previous velk.gsl is kept as velk.gsl.bak.\n\n"
                   "1e0631.gob: put back the earlier gob\n\n"
                   "1e0630.gob: left as it is: it was there, with the same bytes, before "
                   "airfield.gsl was added");
  if (kestav::testing::HeldGobs(kestav::testing::ReadBytes(dir + "velk.gsl")) != before) {
    std::fputs("Remove did not give velk.gsl back its gobs\n", stderr);
    ok = false;
  }
  return ok ? 0 : 1;
}

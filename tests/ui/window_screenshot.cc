// Shows the main window on a small scenery folder and saves pictures of it
// and of its report box, for a reviewer to look at:
//   ui_screenshot OUTDIR   (under an X server, e.g. xvfb-run)
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <cstdlib>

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
  if (argc != 2) {
    std::fputs("Usage: ui_screenshot OUTDIR\n", stderr);
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);

  QTemporaryDir folder;
  const std::string dir = folder.path().toStdString() + "/";
  ::setenv("TEMP", (dir + "scratch/").c_str(), 1);
  QDir().mkpath(folder.path() + "/scratch");
  kestav::testing::WriteBytes(dir + "velk.gsl", Library({"1e0630.gob", "1e0631.gob"}));
  kestav::testing::WriteBytes(dir + "airfield.gsl", Library({"1e0631.gob", "1e0632.gob", "1e0633.gob"}));
  kestav::testing::WriteBytes(dir + "harbour.gsl", Library({"200640.gob", "200641.gob"}));
  kestav::testing::WriteBytes(dir + "Mountain Roads.GSL", Library({"210650.gob"}));

  kestav::ui::TForm1 form(dir);
  form.ListBox1->item(0)->setSelected(true);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  QTest::qWait(200);
  bool ok = Save(&form, out + "/kestav-window.png");

  // The report of an Add, while its box is up.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !poll.isActive()) return;
    poll.stop();
    (void)QTest::qWaitForWindowExposed(box);
    QTest::qWait(200);
    ok = Save(box, out + "/kestav-report.png") && ok;
    box->accept();
  });
  poll.start(20);
  form.Button3->click();
  return ok ? 0 : 1;
}

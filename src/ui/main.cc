// kestav: the window that adds custom scenery libraries to the default one.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QSettings>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "ops/version.h"
#include "ui/library_folder.h"
#include "ui/main_form.h"
#include "ui/platform_services.h"
#include "ui/start_folder.h"

namespace {

constexpr char kUsage[] =
    "Usage: kestav [DIR]\n"
    "\n"
    "Lists the custom scenery libraries (*.gsl) in DIR and adds their gobs\n"
    "to the default library velk.gsl there or removes them from it again,\n"
    "keeping the previous velk.gsl as velk.gsl.bak.\n"
    "\n"
    "Without DIR: the directory of the program when velk.gsl is there, else\n"
    "the folder chosen at an earlier start, else a folder chosen now.\n"
    "\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Qt options such as \"-platform offscreen\" are understood as well.\n";

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Without a display Qt would abort with a message about platform plugins.
bool DisplayAvailable(int argc, char** argv) {
  if (Set("QT_QPA_PLATFORM") || Set("DISPLAY") || Set("WAYLAND_DISPLAY")) return true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
      return true;
    }
  }
  return false;
}

// The folder chosen in a dialog, as bytes of the file system; empty when
// the dialog is cancelled.
std::string ChooseFolder() {
  const QString chosen = QFileDialog::getExistingDirectory(
      nullptr, QStringLiteral("Kestav: choose the folder of velk.gsl"), QDir::homePath());
  return chosen.isEmpty() ? std::string() : QFile::encodeName(chosen).toStdString();
}

// The folder the window works on (see FindStartFolder); a folder chosen in
// the dialog is remembered in the user's settings for the next start.
kestav::ui::StartFolder WindowFolder(const std::string& argument) {
  QCoreApplication::setOrganizationName(QStringLiteral("Kestav"));
  QCoreApplication::setApplicationName(QStringLiteral("kestav"));
  QSettings settings;
  const QString key = QStringLiteral("folder");
  const kestav::ui::StartFolder folder = kestav::ui::FindStartFolder(
      argument, kestav::ui::DirectoryPart(kestav::ui::ProgramPath()),
      QFile::encodeName(settings.value(key).toString()).toStdString(), ChooseFolder);
  if (folder.source == kestav::ui::FolderSource::kChooser) {
    settings.setValue(key, QFile::decodeName(folder.dir.c_str()));
  }
  return folder;
}

int UsageError(const char* problem, const char* what) {
  std::fprintf(stderr, "kestav: %s%s\n\n%s", problem, what, kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("kestav %s\n", kestav::Version());
      return 0;
    }
  }
  if (!DisplayAvailable(argc, argv)) {
    std::fputs(
        "kestav: no display (DISPLAY and WAYLAND_DISPLAY are not set).\n"
        "Run it under a virtual X server:    xvfb-run -a kestav [DIR]\n"
        "or without any screen at all:       QT_QPA_PLATFORM=offscreen kestav [DIR]\n",
        stderr);
    return 1;
  }

  QApplication app(argc, argv);  // takes its own options out of argv

  std::vector<std::string> operands;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    if (!options_ended && std::strcmp(argv[i], "--") == 0) {
      options_ended = true;
    } else if (!options_ended && argv[i][0] == '-' && argv[i][1] != '\0') {
      return UsageError("unknown option ", argv[i]);
    } else {
      operands.emplace_back(argv[i]);
    }
  }
  if (operands.size() > 1) return UsageError("too many arguments", "");

  const std::string argument = operands.empty() ? std::string() : operands.front();
  if (!operands.empty() && !kestav::ui::IsDirectory(argument)) {
    std::fprintf(stderr, "kestav: %s: not a directory\n", argument.c_str());
    return 2;
  }
  const kestav::ui::StartFolder folder = WindowFolder(argument);
  if (folder.source == kestav::ui::FolderSource::kNone) return 0;  // the chooser was cancelled
  const std::string& dir = folder.dir;  // empty: the current directory

  // Whatever escapes start-up or the window is shown, and the exit status
  // says that the program failed.
  try {
    kestav::ui::TForm1 form(dir);
    form.show();
    return app.exec();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestav: %s\n", e.what());
    QMessageBox::critical(nullptr, QStringLiteral("Kestav"), QString::fromLocal8Bit(e.what()));
    return 1;
  }
}

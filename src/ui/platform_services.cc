/*
 * Thin wrappers over Qt for the window: the active top-level window, modal message and yes/no
 * boxes that show their text as plain text, and the program's own path.
 */
#include "ui/platform_services.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QWidget>

#include "platform/os.h"

namespace kestav::ui {

QWidget* FocusWindow() { return QApplication::activeWindow(); }

void ShowMessage(QWidget* owner, const QString& text, const QString& title, MessageKind kind) {
  QMessageBox box(kind == MessageKind::kWarning ? QMessageBox::Warning : QMessageBox::Information,
                  title, text, QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);  // file names are not markup
  box.exec();
}

bool AskYesNo(QWidget* owner, const QString& text, const QString& title) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, owner);
  box.setTextFormat(Qt::PlainText);
  // Yes is the default, so Return answers yes.
  box.setDefaultButton(QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

std::string ProgramPath() {
  // The kernel's link keeps the bytes of the path, which need not be text.
  const std::string link = "/proc/self/exe";
  const std::string path = os::ResolvePath(link);
  // A result equal to the link is taken as unresolved, and Qt's own idea of the program file,
  // turned back into bytes, is used instead.
  if (path != link) return path;
  return QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
}

}  // namespace kestav::ui

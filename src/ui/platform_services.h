// The services of the desktop that the Qt window calls: the focus query,
// the message box and the path of the program. The folder itself is read
// through library_folder.h.
#pragma once

#include <string>

class QString;
class QWidget;

namespace kestav::ui {

// The top-level window that holds the keyboard focus, or none.
QWidget* FocusWindow();

enum class MessageKind { kInformation, kWarning };

// Shows a modal box with one OK button and returns once it is closed.
void ShowMessage(QWidget* owner, const QString& text, const QString& title, MessageKind kind);
// Asks a question in a modal box with Yes and No; true for Yes.
bool AskYesNo(QWidget* owner, const QString& text, const QString& title);

// The full path of the running program's executable; empty if unknown.
std::string ProgramPath();

}  // namespace kestav::ui

// The services of the desktop that the main window calls: the directory
// search, the focus query, the message box and the path of the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class QString;
class QWidget;

namespace kestav::ui {

struct DirectoryEntry {
  std::string name;  // the file name, without directory, as raw bytes
  bool is_directory = false;
};

// The entries of `dir` whose names end in `suffix`, in any letter case, in
// the order the file system returns them. `dir` is empty (the current
// directory) or ends in '/'. A directory that cannot be read has no entries.
// A symbolic link counts as what it points to.
std::vector<DirectoryEntry> FindEntries(const std::string& dir, std::string_view suffix);

// ASCII letters compared without regard to case, as Windows file names are.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// The name of the file in `dir` that a case-insensitive file system would
// open for `name`: `name` itself when it exists, else the first entry whose
// name differs from it only in letter case and that is not a directory,
// else `name`.
std::string ResolveNameIgnoringCase(const std::string& dir, const std::string& name);

// The top-level window that holds the keyboard focus, or none.
QWidget* FocusWindow();

enum class MessageKind { kInformation, kWarning };

// Shows a modal box with one OK button and returns once it is closed.
void ShowMessage(QWidget* owner, const QString& text, const QString& title, MessageKind kind);

// The full path of the running program's executable; empty if unknown.
std::string ProgramPath();

// Everything of `path` up to and including its last '/'; empty without one.
std::string DirectoryPart(const std::string& path);

}  // namespace kestav::ui

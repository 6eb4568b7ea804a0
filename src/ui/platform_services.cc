#include "ui/platform_services.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QWidget>

namespace kestav::ui {

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithIgnoringCase(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() &&
         EqualsIgnoringCase(name.substr(name.size() - suffix.size()), suffix);
}

bool IsDirectory(const std::string& dir, const dirent& entry) {
  if (entry.d_type == DT_DIR) return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat st;
  return ::stat((dir + entry.d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

std::vector<DirectoryEntry> FindEntries(const std::string& dir, std::string_view suffix) {
  std::vector<DirectoryEntry> found;
  DIR* stream = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!stream) return found;
  while (const dirent* entry = ::readdir(stream)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !EndsWithIgnoringCase(name, suffix)) continue;
    found.push_back({std::string(name), IsDirectory(dir, *entry)});
  }
  ::closedir(stream);
  return found;
}

std::string ResolveNameIgnoringCase(const std::string& dir, const std::string& name) {
  struct stat st;
  if (::lstat((dir + name).c_str(), &st) == 0) return name;
  for (const DirectoryEntry& entry : FindEntries(dir, name)) {
    if (entry.name.size() == name.size() && !entry.is_directory) return entry.name;
  }
  return name;
}

QWidget* FocusWindow() { return QApplication::activeWindow(); }

void ShowMessage(QWidget* owner, const QString& text, const QString& title, MessageKind kind) {
  QMessageBox box(kind == MessageKind::kWarning ? QMessageBox::Warning : QMessageBox::Information,
                  title, text, QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);  // file names are not markup
  box.exec();
}

std::string ProgramPath() {
  std::string path(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n > 0 && static_cast<size_t>(n) < path.size()) {
    path.resize(static_cast<size_t>(n));
    return path;
  }
  return QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
}

std::string DirectoryPart(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace kestav::ui

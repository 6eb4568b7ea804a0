#include "ui/library_folder.h"

#include "platform/os.h"

namespace kestav::ui {

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithIgnoringCase(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() &&
         EqualsIgnoringCase(name.substr(name.size() - suffix.size()), suffix);
}

bool IsDirectorySeparator(char c) { return os::IsSeparator(c) || (os::kWindows && c == ':'); }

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
  for (std::string& name : os::ListDirectory(dir)) {
    if (!EndsWithIgnoringCase(name, suffix)) continue;
    const bool is_directory = IsDirectory(dir + name);
    found.push_back({std::move(name), is_directory});
  }
  return found;
}

std::string ResolveNameIgnoringCase(const std::string& dir, const std::string& name) {
  os::FileInfo info;
  if (os::StatPath(dir + name, false, &info) == 0) return name;
  for (const DirectoryEntry& entry : FindEntries(dir, name)) {
    if (entry.name.size() == name.size() && !entry.is_directory) return entry.name;
  }
  return name;
}

std::string DirectoryPart(const std::string& path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (IsDirectorySeparator(path[i - 1])) return path.substr(0, i);
  }
  return {};
}

bool IsDirectory(const std::string& path) {
  os::FileInfo info;
  return !path.empty() && os::StatPath(path, true, &info) == 0 && info.is_directory;
}

bool HoldsFile(const std::string& dir, const std::string& name) {
  os::FileInfo info;
  return os::StatPath(dir + ResolveNameIgnoringCase(dir, name), true, &info) == 0 &&
         info.is_regular;
}

}  // namespace kestav::ui

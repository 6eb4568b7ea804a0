/*
 * Reads a folder the way the window lists it. Names are compared ASCII case-insensitively, sorted
 * in a fixed order, and resolved to their on-disk spelling, with all listing and stat calls going
 * through os:: functions.
 */
#include "ui/library_folder.h"

#include <algorithm>

#include "platform/os.h"

namespace kestav::ui {

namespace {

// Only ASCII letters change case; bytes of 0x80 and above compare as they are.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
unsigned char AsciiUpper(char c) {
  return static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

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

bool ListedBefore(std::string_view a, std::string_view b) {
  const auto upper = [](char x, char y) { return AsciiUpper(x) < AsciiUpper(y); };
  // Case-blind order first: "a.gsl" comes before "B.gsl" because 'A' < 'B'. When neither name is
  // less, the names differ at most in case, and the raw bytes decide, so "A" (0x41) comes before
  // "a" (0x61).
  if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), upper)) return true;
  if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), upper)) return false;
  const auto bytes = [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), bytes);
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
  // An exact match found by stat wins at once. Otherwise the name itself is used as the suffix, so
  // an entry of equal length can differ from it only in letter case.
  if (os::StatPath(dir + name, false, &info) == 0) return name;
  for (const DirectoryEntry& entry : FindEntries(dir, name)) {
    if (entry.name.size() == name.size() && !entry.is_directory) return entry.name;
  }
  return name;
}

std::string DirectoryPart(const std::string& path) {
  for (size_t i = path.size(); i > 0; --i) {
    // Scans from the end. On Windows a drive's ':' also counts, so "C:x" gives "C:".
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

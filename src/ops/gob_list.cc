/*
 * Reads gob lists in two ways that take the same lines. CheckGobList walks every line and records
 * what is skipped, repeated or oddly formed, and can also collect the accepted names.
 * GobListReader::Next only yields each accepted name. Both cut lines with StripLineEnds and accept
 * a line only when exactly kGobNameLength bytes remain, so the check reports what a list operation
 * takes.
 */
#include "ops/gob_list.h"

#include <cstring>
#include <map>
#include <string_view>

#include "ops/library_check.h"
#include "platform/display_text.h"

namespace kestav {

namespace {

constexpr size_t kGobNameLength = 10;

// Called only on names of exactly ten bytes, so indexes 0 to 9 exist. For example "1e0630.gob"
// passes, and "1E0630.gob" fails on the uppercase E.
bool LooksLikeGobName(const std::string& name) {
  for (size_t i = 0; i < 6; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return name.compare(6, 4, ".gob") == 0;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// What to say about one accepted name, or "".
std::string NameFinding(const std::string& name, int line, std::map<std::string, int>* first_seen,
                        bool repeats) {
  // emplace keeps the first line number for a name, so a third mention still points at the first
  // one. The form check runs only on a first mention, so a badly formed name is reported once.
  auto [seen, is_new] = first_seen->emplace(name, line);
  if (!is_new && repeats) {
    return "'" + PrintableName(name) + "' is named again (first on line " +
           std::to_string(seen->second) + "); extract-list fails on a repeated name";
  }
  if (is_new && !LooksLikeGobName(name)) {
    return "'" + PrintableName(name) +
           "' is not six lowercase hexadecimal digits and .gob; it matches only a gob of "
           "exactly this name";
  }
  return {};
}

}  // namespace

void StripLineEnds(std::string* line) {
  // A C string ends at its first NUL, too.
  line->resize(strnlen(line->c_str(), line->size()));
  // Example: "1e0630.gob\r" becomes "1e0630.gob", ten bytes, and is accepted; a NUL earlier in the
  // line has already cut it there.
  size_t cut = line->find_first_of("\r\n");
  if (cut != std::string::npos) line->resize(cut);
}

Status CheckGobList(const std::string& path, std::vector<io::LineFinding>* findings,
                    std::vector<std::string>* names, bool repeats) {
  io::TextReader in;
  Status s = in.Open(path);
  if (!s.ok()) return s;
  return CheckGobList(in, findings, names, repeats);
}

Status CheckGobList(io::TextReader& in, std::vector<io::LineFinding>* findings,
                    std::vector<std::string>* names, bool repeats) {
  io::LineCounter lines;
  std::map<std::string, int> first_seen;
  std::string piece;
  while (in.ReadLine(&piece)) {
    if (lines.Next(piece)) {
      findings->push_back({lines.line(), "longer than 254 characters; read in pieces"});
    }
    StripLineEnds(&piece);
    std::string finding;
    // A ten-byte line is taken even if it starts with '#' or holds spaces, because this test comes
    // before the blank and comment tests.
    if (piece.size() == kGobNameLength) {
      finding = NameFinding(piece, lines.line(), &first_seen, repeats);
      if (names) names->push_back(piece);
    } else if (lines.line() == 1 && piece.starts_with(kByteOrderMark)) {
      // Editors that save "UTF-8 with BOM" cost the list its first name.
      finding = "the list starts with a UTF-8 byte-order mark, which is read as part of the "
                "line: '" + Shortened(PrintableName(piece.substr(kByteOrderMark.size()))) +
                "' is skipped";
    } else if (piece.find_first_not_of(" \t") != std::string::npos && piece[0] != '#') {
      finding = "'" + Shortened(PrintableName(piece)) + "' is " + std::to_string(piece.size()) +
                " characters long, not a gob name of 10; skipped";
    }
    if (!finding.empty()) findings->push_back({lines.line(), finding});
  }
  if (first_seen.empty() && repeats) findings->push_back({0, "the list names no gob"});
  return in.status();
}

Status GobListReader::Open(const std::string& path) { return reader_.Open(path); }

bool GobListReader::Next(std::string* name) {
  std::string line;
  while (reader_.ReadLine(&line)) {
    StripLineEnds(&line);
    if (line.size() == kGobNameLength) {
      *name = line;
      return true;
    }
  }
  return false;
}

}  // namespace kestav

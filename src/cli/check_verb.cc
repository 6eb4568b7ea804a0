// The check verb: containers against the rules of the format, layouts and
// gob lists against what their reading rules take silently.
#include "cli/verbs.h"
#include "geo/layout_file.h"
#include "ops/gob_list.h"
#include "ops/input_kind.h"
#include "ops/library_check.h"
#include "platform/display_text.h"

namespace kestav::cli {

namespace {

// Only exactly 1 takes the singular form: 0 gives "0 gobs".
std::string Count(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

int CheckContainerFile(const Session& session, const std::string& file) {
  LibraryCheck check;
  // A status failure means the file could not be checked at all; findings are printed only for a
  // file that was read.
  Status s = CheckLibrary(file, &check);
  if (!s.ok()) return session.Fail(s);
  for (const LibraryFinding& finding : check.findings) session.Fail(file, finding.Describe());
  // Whether the file passes is decided by sound(), after every finding has been printed.
  if (!check.sound()) return kExitFailed;
  session.Report(Shortened(file) + ": ok, " + Count(check.entry_count, "gob", "gobs") + ", " +
                 std::to_string(check.file_bytes) + " bytes");
  return kExitOk;
}

// Findings of a text file: one failure a line, or a warning for what is read
// as surely meant; the ok line when there is no failure.
int Findings(const Session& session, const std::string& file,
             const std::vector<io::LineFinding>& findings, const std::string& ok_text) {
  bool failed = false;
  for (const io::LineFinding& finding : findings) {
    // Warning-only findings are printed but do not change the exit code.
    if (finding.warning_only) {
      session.WarnAt(file, finding.line, finding.text);
    } else {
      session.FailAt(file, finding.line, finding.text);
      failed = true;
    }
  }
  // The ok line is printed only when no line failed.
  if (failed) return kExitFailed;
  session.Report(Shortened(file) + ": ok, " + ok_text);
  return kExitOk;
}

int CheckLayoutFile(const Session& session, const std::string& file) {
  geo::ReferencePoint reference;
  std::vector<geo::LayoutObject> objects;
  std::vector<io::LineFinding> findings;
  Status s = CheckTextFile(file, "layout");
  if (s.ok()) s = geo::ReadLayoutFile(file, &reference, &objects, &findings);
  if (!s.ok()) return session.Fail(s);
  return Findings(session, file, findings,
                  "layout of " + Count(objects.size(), "object", "objects"));
}

int CheckGobListFile(const Session& session, const std::string& file) {
  std::vector<io::LineFinding> findings;
  std::vector<std::string> names;
  // The names are collected so that the ok line can count them.
  Status s = CheckGobList(file, &findings, &names);
  if (!s.ok()) return session.Fail(s);
  return Findings(session, file, findings, "gob list of " + Count(names.size(), "name", "names"));
}

int Check(const Session& session, const std::vector<std::string>& files) {
  int result = kExitOk;
  for (const std::string& file : files) {
    int checked = kExitOk;
    // The kind is guessed from the file, and each kind has its own checker.
    switch (GuessFileKind(file)) {
      case FileKind::kContainer: checked = CheckContainerFile(session, file); break;
      case FileKind::kLayout: checked = CheckLayoutFile(session, file); break;
      case FileKind::kGobList: checked = CheckGobListFile(session, file); break;
    }
    // Every file is checked even after a failure; the exit code is that of the last file that
    // failed.
    if (checked != kExitOk) result = checked;
  }
  return result;
}

}  // namespace

void AddCheckVerb(Verbs& verbs) {
  Verb& v = verbs.Add("check",
                      "Check libraries, gob files, layouts and gob lists against their rules",
                      "gsltool check velk.gsl mygobs.gsl airfield.lay pick.txt");
  const auto& files = v.Args("FILE", "libraries, gob files, layouts (*.lay) or gob lists");
  v.Runs([&](Session& s) { return Check(s, files); });
}

}  // namespace kestav::cli

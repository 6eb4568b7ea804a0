#include "cli/arguments.h"

#include <cerrno>

#include "cli/library_lookup.h"
#include "geo/layout_file.h"
#include "ops/input_kind.h"
#include "platform/file_system.h"
#include "platform/fresh_output.h"
#include "platform/os.h"

namespace kestav::cli {

namespace {

Status Exists(const std::string& out) {
  return Status(Fault::kBadArgument, out, 0, "exists; not replaced (use -f to replace it)");
}

}  // namespace

Status CheckOutput(const std::string& out, bool force, const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs) {
    if (fs::SameFile(input, out)) {
      return Status(Fault::kBadArgument, out, 0, "is also an input; not replaced");
    }
  }
  os::FileInfo info;
  if (os::StatPath(out, false, &info) != 0) return Status::Ok();  // a new file
  if (!force) return Exists(out);
  // A file without write bits is read-only, for root too; a dangling link
  // has nothing to protect.
  return fs::FileExists(out) && info.is_regular ? fs::CheckWritable(out) : Status::Ok();
}

Status WithNewLibraryHint(const Status& status, const std::string& library) {
  if (status.fault() != Fault::kCannotOpen || status.error_number() != ENOENT ||
      status.file() != library) {
    return status;
  }
  return Status(Fault::kBadArgument, library, 0,
                status.Reason() + "; start a library with `gsltool new " + library + "`");
}

Status WriteOutput(const std::string& out, bool force, const OutputWriter& write) {
  fs::FreshOutput output;
  Status s = output.Begin(out);
  if (!s.ok()) return s;
  s = write(output.temp_path());
  if (!s.ok()) {
    // The fresh file's own name means nothing to the user.
    return s.file() == output.temp_path() ? Status(s.fault(), out, s.error_number(), s.detail())
                                          : s;
  }
  s = output.Commit(force);
  if (!force && s.fault() == Fault::kCannotCreate && s.error_number() == EEXIST) return Exists(out);
  return s;
}

bool CheckLayoutArguments(const Session& session, const std::vector<std::string>& layouts,
                          bool strict) {
  std::vector<geo::LayoutObject> table;
  bool go_on = true;
  for (const std::string& layout : layouts) {
    std::vector<io::LineFinding> findings;
    geo::ReferencePoint reference;
    Status s = CheckTextFile(layout, "layout");
    if (s.ok()) s = geo::ReadLayoutFile(layout, &reference, &table, &findings);
    if (!s.ok()) {
      session.Fail(s);
      return false;
    }
    for (const io::LineFinding& finding : findings) {
      if (strict) {
        session.FailAt(layout, finding.line, finding.text);
        go_on = false;
      } else {
        session.WarnAt(layout, finding.line, finding.text);
      }
    }
  }
  return go_on;
}

int WriteFromLibrary(const Session& session, const std::string& name, const std::string& library,
                     const std::string& out, bool force, const OutputWriter& write) {
  Status s = CheckOutput(out, force, {library});
  if (s.ok()) s = FindGob(library, name);
  if (s.ok()) s = WriteOutput(out, force, write);
  return session.Finish(s);
}

int WriteFromLayouts(const Session& session, const std::vector<std::string>& layouts,
                     const std::string& out, bool force, bool strict, const OutputWriter& write) {
  Status s = CheckOutput(out, force, layouts);
  if (!s.ok()) return session.Fail(s);
  if (!CheckLayoutArguments(session, layouts, strict)) return kExitFailed;
  return session.Finish(WriteOutput(out, force, write));
}

}  // namespace kestav::cli

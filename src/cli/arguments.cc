/*
 * Guards and writes the outputs of the verbs, and reads their layout and gob-list arguments, with
 * findings printed through a Session. CheckOutput refuses an output before any work starts.
 * WriteOutput then runs an OutputWriter into a fresh file from fs::FreshOutput and commits it, and
 * it gives the user's path to faults that name the temporary path. WithNewLibraryHint rewrites two
 * kinds of status with advice on `gsltool new` or `gsltool repack`. WriteFromLibrary and
 * WriteFromLayouts chain these steps in a fixed order: CheckOutput, then the input checks, then
 * WriteOutput, with the session finishing the result.
 */
#include "cli/arguments.h"

#include <cerrno>

#include "cli/library_lookup.h"
#include "cli/standard_output.h"
#include "geo/layout_file.h"
#include "ops/gob_list.h"
#include "ops/input_kind.h"
#include "platform/byte_stream.h"
#include "platform/file_system.h"
#include "platform/fresh_output.h"
#include "platform/os.h"
#include "platform/scratch_area.h"

namespace kestav::cli {

namespace {

// The one refusal for an existing output, used by CheckOutput before any work and by WriteOutput
// when the commit meets a file that appeared meanwhile; error number 0 leaves the detail as the
// whole reason.
Status Exists(const std::string& out) {
  return Status(Fault::kBadArgument, out, 0, "exists; not replaced (use -f to replace it)");
}

}  // namespace

Status CheckOutput(const std::string& out, bool force, const std::vector<std::string>& inputs,
                   OutputKind kind) {
  // Only the exact string "-" means standard output; there the input and existence checks are
  // skipped, since no file is replaced.
  if (out == kStandardOutput) {
    return kind == OutputKind::kText
               ? Status::Ok()
               : Status(Fault::kBadArgument, out, 0,
                        "a gob file or library goes to a file, not to standard output");
  }
  // This runs before the existence test, so not even force lets an output be one of the inputs;
  // each input is compared with out through fs::SameFile.
  for (const std::string& input : inputs) {
    if (fs::SameFile(input, out)) {
      return Status(Fault::kBadArgument, out, 0, "is also an input; not replaced");
    }
  }
  os::FileInfo info;
  // Any failure to stat the path is taken as a new file; a file that appears before the commit is
  // still caught by WriteOutput.
  if (os::StatPath(out, false, &info) != 0) return Status::Ok();  // a new file
  if (!force) return Exists(out);
  // A file without write bits is read-only, for root too; a dangling link
  // has nothing to protect.
  return fs::FileExists(out) && info.is_regular ? fs::CheckWritable(out) : Status::Ok();
}

Status WithNewLibraryHint(const Status& status, const std::string& library) {
  if (status.fault() == Fault::kMalformed && status.file() == library &&
      status.detail().find("would cut it") != std::string::npos) {
    // A library another tool wrote off the 32-byte grid.
    return Status(status.fault(), library, 0,
                  status.detail() + "; gsltool repack " + library +
                      " rewrites it in the form Kestav writes, keeping every gob");
  }
  // All three must hold (kCannotOpen, ENOENT, this library); a failure such as EACCES passes
  // through unchanged.
  if (status.fault() != Fault::kCannotOpen || status.error_number() != ENOENT ||
      status.file() != library) {
    return status;
  }
  // The fault becomes kBadArgument with error number 0, so the text from Reason() is carried in
  // the detail.
  return Status(Fault::kBadArgument, library, 0,
                status.Reason() + "; start a library with `gsltool new " + library + "`");
}

namespace {

// The text goes to a fresh file in the scratch directory first: the writers
// write files, and standard output gets nothing of a write that failed.
Status WriteToStandardOutput(const OutputWriter& write) {
  std::string dir;
  fs::FreshOutput output;
  // Each step runs only while s is ok, so the first failure skips everything after it.
  Status s = fs::ScratchDirectory(&dir);
  if (s.ok()) s = output.Begin(dir + "gsltool-output");
  if (s.ok()) s = write(output.temp_path());
  io::FileReader file;
  if (s.ok()) s = file.Open(output.temp_path());
  // The buffer is sized from the file only after a successful open, and empty otherwise; the whole
  // output is held in memory before anything is printed.
  std::vector<uint8_t> bytes(static_cast<size_t>(s.ok() ? file.size() : 0));
  if (s.ok()) s = file.ReadAt(0, bytes.data(), bytes.size());
  if (!s.ok()) {
    // A fault on the scratch file is reported as a fault of "-", the name the user gave.
    return s.file() == output.temp_path() ? Status(s.fault(), kStandardOutput, s.error_number(),
                                                   s.detail())
                                          : s;
  }
  // Standard output is switched and written only after every read has succeeded, so a failed write
  // prints nothing.
  os::UseBinaryStandardOutput();
  Print(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return Status::Ok();
}

}  // namespace

Status WriteOutput(const std::string& out, bool force, const OutputWriter& write) {
  if (out == kStandardOutput) return WriteToStandardOutput(write);
  fs::FreshOutput output;
  // Begin must precede the writer, which is handed only temp_path(), never out itself.
  Status s = output.Begin(out);
  if (!s.ok()) return s;
  s = write(output.temp_path());
  if (!s.ok()) {
    // The fresh file's own name means nothing to the user.
    return s.file() == output.temp_path() ? Status(s.fault(), out, s.error_number(), s.detail())
                                          : s;
  }
  // Commit moves the finished file onto out; force is passed on so that the commit itself decides
  // whether to replace.
  s = output.Commit(force);
  // EEXIST without force means out appeared after CheckOutput ran; it gets the same message as the
  // earlier check.
  if (!force && s.fault() == Fault::kCannotCreate && s.error_number() == EEXIST) return Exists(out);
  return s;
}

bool CheckLayoutArguments(const Session& session, const std::vector<std::string>& layouts,
                          bool strict, LayoutsRead* read, bool wraps_longitudes) {
  LayoutsRead own;
  // A local table is used when the caller wants none, so the layouts are still read and checked.
  if (!read) read = &own;
  bool go_on = true;
  for (const std::string& layout : layouts) {
    std::vector<io::LineFinding> findings;
    // A reference point is appended before each read, so the references follow the order of the
    // layouts, while the objects of every layout pile into one table.
    geo::ReferencePoint& reference = read->references.emplace_back();
    Status s = CheckTextFile(layout, "layout");
    if (s.ok()) s = geo::ReadLayoutFile(layout, &reference, &read->objects, &findings);
    if (!s.ok()) {
      // A layout that cannot be read stops the loop; later layouts are not read.
      session.Fail(s);
      return false;
    }
    for (const io::LineFinding& finding : findings) {
      // With wraps_longitudes, every warning-only finding is dropped, not only the findings about
      // wrapping.
      if (wraps_longitudes && finding.warning_only) continue;
      // Strict mode keeps going, so every finding of every layout is printed before false is
      // returned.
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

bool CheckListArgument(const Session& session, const std::string& list, bool strict) {
  std::vector<io::LineFinding> findings;
  // An unreadable list returns true, so the verb's own read reports it; no names are collected
  // here.
  if (!CheckTextFile(list, "gob list").ok() || !CheckGobList(list, &findings, nullptr, false).ok()) {
    return true;
  }
  for (const io::LineFinding& finding : findings) {
    if (strict) {
      session.FailAt(list, finding.line, finding.text);
    } else {
      session.WarnAt(list, finding.line, finding.text);
    }
  }
  // Non-strict mode always goes on; strict mode goes on only when there are no findings.
  return !strict || findings.empty();
}

int WriteFromLibrary(const Session& session, const std::string& name, const std::string& library,
                     const std::string& out, bool force, const OutputWriter& write,
                     OutputKind kind) {
  // The library is the only input, so OUT may not be the library; the gob is looked up before any
  // fresh file is begun.
  Status s = CheckOutput(out, force, {library}, kind);
  if (s.ok()) s = FindGob(library, name);
  if (s.ok()) s = WriteOutput(out, force, write);
  return session.Finish(s);
}

int WriteFromLayouts(const Session& session, const std::vector<std::string>& layouts,
                     const std::string& out, bool force, bool strict, const OutputWriter& write,
                     OutputKind kind, LayoutsRead* read, bool wraps_longitudes) {
  Status s = CheckOutput(out, force, layouts, kind);
  if (!s.ok()) return session.Fail(s);
  // The findings are already printed by CheckLayoutArguments, so the exit code is returned without
  // another failure message.
  if (!CheckLayoutArguments(session, layouts, strict, read, wraps_longitudes)) return kExitFailed;
  return session.Finish(WriteOutput(out, force, write));
}

}  // namespace kestav::cli

// Verbs over many gobs: merge, split, split-list, extract-list.
#include <cstdio>

#include "cli/library_lookup.h"
#include "cli/verbs.h"
#include "ops/batch.h"
#include "ops/gob_list.h"
#include "ops/platform/file_system.h"

namespace kestav::cli {

namespace {

std::string Gobs(int64_t n) { return std::to_string(n) + (n == 1 ? " gob" : " gobs"); }

int Merge(Session& session, const std::string& source, const std::string& target) {
  BatchReport r = kestav::Merge(source, target, session.Progress());
  session.EndProgress();
  const int64_t done = int64_t{r.replaced} + r.added;
  if (r.status.ok() || done > 0) {
    std::string head = done == r.count ? Gobs(r.count)
                                       : std::to_string(done) + " of " + Gobs(r.count);
    session.Report(head + " merged into " + target + " (" + std::to_string(r.replaced) +
                   " replaced, " + std::to_string(r.added) + " added)");
  }
  return session.Finish(r.status);
}

int Split(Session& session, const std::string& source, const std::string& target) {
  BatchReport r = kestav::Split(source, target, session.Progress());
  session.EndProgress();
  if (r.status.ok()) {
    session.Report(Gobs(r.count) + " split from " + target + " (" + std::to_string(r.removed) +
                   " removed, " + std::to_string(r.count - r.removed) + " not present)");
  } else if (r.removed > 0) {
    session.Report(std::to_string(r.removed) + " of " + Gobs(r.count) + " removed from " +
                   target);
  }
  return session.Finish(r.status);
}

int ExtractList(Session& session, const std::string& list, const std::string& library,
                const std::string& out) {
  // The first gob of the list is extracted straight to OUT, which a missing
  // name would leave empty. Make sure that gob is there before OUT is touched;
  // the rest of the list is the operation's own business.
  GobListReader reader;
  Status s = reader.Open(list);
  std::string first;
  if (s.ok() && reader.Next(&first)) s = FindGob(library, first);
  if (s.ok()) s = kestav::ExtractList(list, library, out);
  return session.Finish(s);
}

}  // namespace

void AddBatchVerbs(Verbs& verbs) {
  {
    Verb& v = verbs.Add("merge",
                        "Put every gob of SOURCE into TARGET, replacing gobs of the same name",
                        "gsltool merge mygobs.gsl velk.gsl");
    const auto& source = v.Arg("SOURCE", "library whose gobs are copied");
    const auto& target = v.Arg("TARGET", "library that receives them");
    v.Runs([&](Session& s) { return Merge(s, source, target); });
  }
  {
    Verb& v = verbs.Add("split", "Remove from TARGET every gob that SOURCE holds",
                        "gsltool split mygobs.gsl velk.gsl");
    const auto& source = v.Arg("SOURCE", "library whose gob names are removed");
    const auto& target = v.Arg("TARGET", "library they are removed from");
    v.Runs([&](Session& s) { return Split(s, source, target); });
  }
  {
    Verb& v = verbs.Add("split-list", "Remove from LIBRARY every gob a gob list names",
                        "gsltool split-list old-gobs.txt velk.gsl");
    const auto& list = v.Arg("LIST", "text file, one gob name a line");
    const auto& library = v.Arg("LIBRARY", "library to change");
    v.Runs([&](Session& s) { return s.Finish(SplitList(list, library)); });
  }
  {
    Verb& v = verbs.Add("extract-list", "Build a new library from the gobs a gob list names",
                        "gsltool extract-list airfield-gobs.txt velk.gsl airfield.gsl");
    const auto& list = v.Arg("LIST", "text file, one gob name a line");
    const auto& library = v.Arg("LIBRARY", "library to take the gobs from");
    const auto& out = v.Arg("OUT", "library to write (replaced if it exists)");
    v.Runs([&](Session& s) { return ExtractList(s, list, library, out); });
  }
}

}  // namespace kestav::cli

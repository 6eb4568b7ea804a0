// gsltool: every operation on scenery libraries from the command line, with
// the reason for every failure.
#include <cctype>
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/session.h"
#include "cli/verbs.h"
#include "ops/platform/own_files.h"
#include "ops/platform/scratch_area.h"
#include "ops/version.h"

namespace {

using kestav::cli::kExitUsage;

constexpr const char* kFooter = R"(Exit status: 0 success, 1 the operation failed, 2 usage error.
Failures are reported on standard error as "gsltool: VERB: FILE: reason".

Examples:
  gsltool list velk.gsl
  gsltool merge mygobs.gsl velk.gsl
  gsltool extract-layout 1e0630.gob velk.gsl 1e0630.lay
  gsltool get --help)";

int UsageError(const std::string& verb, const std::string& message) {
  std::string where = verb.empty() ? "" : verb + ": ";
  std::string help = verb.empty() ? "gsltool --help" : "gsltool " + verb + " --help";
  std::fprintf(stderr, "gsltool: %s%s (see %s)\n", where.c_str(), message.c_str(), help.c_str());
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("Work with scenery libraries (.gsl) and gob files from the shell.", "gsltool");
  app.footer(kFooter);
  app.set_version_flag("--version", std::string("gsltool ") + kestav::Version());
  bool quiet = false;
  app.add_flag("-q,--quiet", quiet, "print no report and no progress, only failures");
  app.require_subcommand(1);
  app.fallthrough();  // -q may also follow the verb
  app.get_formatter()->label("SUBCOMMAND", "VERB");

  kestav::cli::Verbs verbs(app);
  AddContainerVerbs(verbs);
  AddLayoutVerbs(verbs);
  AddPipelineVerbs(verbs);
  AddBatchVerbs(verbs);
  AddQueryVerbs(verbs);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    const kestav::cli::Verb* chosen = verbs.Chosen();
    if (!chosen && argc > 1 && argv[1][0] != '-' && !verbs.Knows(argv[1])) {
      return UsageError("", std::string("unknown verb '") + argv[1] + "'");
    }
    if (!chosen) return UsageError("", "no verb given");
    std::string message = e.what();
    if (message.size() > 1 && std::islower(static_cast<unsigned char>(message[1]))) {
      message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
    }
    return UsageError(chosen->command()->get_name(), message);
  }

  const kestav::cli::Verb* chosen = verbs.Chosen();
  if (!chosen) return UsageError("", "no verb given");
  kestav::cli::Session session(chosen->command()->get_name(), quiet);
  // Stopped with Ctrl-C, gsltool leaves no scratch or half-written file.
  kestav::fs::RemoveOwnFilesOnInterrupt();
  if (!quiet) {
    kestav::fs::SetScratchWaitNotice([&session](const std::string& dir) {
      std::fprintf(stderr, "gsltool: %s: waiting for another operation to finish with %s\n",
                   session.verb().c_str(), dir.c_str());
    });
  }
  return chosen->Run(session);
}

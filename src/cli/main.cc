// gsltool: every operation on scenery libraries from the command line, with
// the reason for every failure.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/session.h"
#include "cli/standard_output.h"
#include "cli/verbs.h"
#include "platform/os.h"
#include "platform/own_files.h"
#include "platform/held_lock.h"
#include "platform/display_text.h"
#include "ops/version.h"

namespace {

using kestav::Shortened;
using kestav::cli::kExitUsage;

constexpr const char* kFooter = R"(Exit status: 0 success, 1 the operation failed, 2 usage error.
Failures are reported on standard error as "gsltool: VERB: FILE: reason".
Outputs (OUT) are never replaced unless -f is given; libraries given as
LIBRARY or TARGET are changed in place (--backup keeps the previous one).

Examples:
  gsltool list velk.gsl
  gsltool merge --backup mygobs.gsl velk.gsl
  gsltool extract-layout 1e0630.gob velk.gsl 1e0630.lay
  gsltool lay2gob -f 1e0630.lay 1e0630.gob
  gsltool get --help)";

// Whole parser messages may quote arguments of any length.
constexpr size_t kMessageLimit = 160;

// Writes one line to standard error, with the message cut to kMessageLimit, and returns kExitUsage
// for the caller to return. With verb "merge" and message "missing LIBRARY" it prints "gsltool:
// merge: missing LIBRARY (see gsltool merge --help)"; with no verb, both the prefix and the verb
// in the help hint are left out.
int UsageError(const std::string& verb, const std::string& message) {
  std::string where = verb.empty() ? "" : verb + ": ";
  std::string help = verb.empty() ? "gsltool --help" : "gsltool " + verb + " --help";
  std::fprintf(stderr, "gsltool: %s%s (see %s)\n", where.c_str(),
               Shortened(message, kMessageLimit).c_str(), help.c_str());
  return kExitUsage;
}

// True only when strtod consumes at least one character and the whole string. So "-5", "-0.25" and
// "-1e3" pass as values while "-5x" does not, and strtod also accepts forms such as "-inf".
bool LooksLikeNumber(const std::string& arg) {
  char* end = nullptr;
  std::strtod(arg.c_str(), &end);
  return end != arg.c_str() && *end == '\0';
}

// The first argument written as an option that neither gsltool nor the verb
// knows; empty when there is none.
std::string UnknownOption(const CLI::App& app, const CLI::App* verb, int argc, char** argv) {
  // Stops at "--", after which arguments are positional, and skips "-" and numbers. For
  // "--name=value" only "--name" is looked up, first among gsltool's options and then the chosen
  // verb's, and the whole argument is returned.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") break;
    if (arg.size() < 2 || arg[0] != '-' || LooksLikeNumber(arg)) continue;
    const std::string name = arg.substr(0, arg.find('='));
    if (app.get_option_no_throw(name) || (verb && verb->get_option_no_throw(name))) continue;
    return arg;
  }
  return {};
}

// Picks the message in a fixed order: an unknown option, then a first argument that is neither an
// option nor a known verb, then a missing verb, and only then CLI11's own message.
int ParseFailure(const CLI::App& app, const kestav::cli::Verbs& verbs, const CLI::ParseError& e,
                 int argc, char** argv) {
  const kestav::cli::Verb* chosen = verbs.Chosen();
  const std::string verb = chosen ? chosen->command()->get_name() : "";
  const std::string unknown = UnknownOption(app, chosen ? chosen->command() : nullptr, argc, argv);
  if (!unknown.empty()) return UsageError(verb, "unknown option '" + unknown + "'");
  if (!chosen && argc > 1 && argv[1][0] != '-' && !verbs.Knows(argv[1])) {
    return UsageError("", std::string("unknown verb '") + Shortened(argv[1]) + "'");
  }
  if (!chosen) return UsageError("", "no verb given");
  std::string message = e.what();
  // Lowers the first letter only when the second is lower case. So "Could not convert" becomes
  // "could not convert", while a message opening with an upper-case word such as "OUT.gob" keeps
  // it.
  if (message.size() > 1 && std::islower(static_cast<unsigned char>(message[1]))) {
    message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
  }
  return UsageError(verb, message);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("Work with scenery libraries (.gsl) and gob files from the shell.", "gsltool");
  app.footer(kFooter);
  app.set_version_flag("--version", std::string("gsltool ") + kestav::Version());
  bool quiet = false;
  app.add_flag("-q,--quiet", quiet, "print no report and no progress, only failures");
  // Exactly one verb is required.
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
    return kestav::cli::FinishStandardOutput(app.exit(e));
  } catch (const CLI::CallForAllHelp& e) {
    return kestav::cli::FinishStandardOutput(app.exit(e));
  } catch (const CLI::CallForVersion& e) {
    return kestav::cli::FinishStandardOutput(app.exit(e));
  } catch (const CLI::ParseError& e) {
    return ParseFailure(app, verbs, e, argc, argv);
  }

  const kestav::cli::Verb* chosen = verbs.Chosen();
  if (!chosen) return UsageError("", "no verb given");
  kestav::cli::Session session(chosen->command()->get_name(), quiet);
  kestav::os::UseUtf8Console();  // names are shown as UTF-8
  // Stopped with Ctrl-C, gsltool leaves no scratch or half-written file.
  kestav::fs::RemoveOwnFilesOnInterrupt();
  if (!quiet) {
    // A wait for another operation's lock is announced, named with the verb, only when not quiet.
    // The callback holds session by reference, and session lives until main returns.
    kestav::fs::SetLockWaitNotice([&session](const std::string& what) {
      std::fprintf(stderr, "gsltool: %s: waiting for another operation to finish with %s\n",
                   session.verb().c_str(), what.c_str());
    });
  }
  // Help, version and every verb result leave through FinishStandardOutput; only usage errors,
  // which write to standard error, bypass it.
  return kestav::cli::FinishStandardOutput(chosen->Run(session));
}

// The verbs of gsltool: each one a subcommand with its positional arguments,
// an example for its help and the function that runs it.
#pragma once

#include <deque>
#include <functional>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/session.h"

namespace kestav::cli {

class Verb {
 public:
  using Action = std::function<int(Session&)>;

  explicit Verb(CLI::App* command) : command_(command) {}

  // A required positional argument; the reference stays valid for the life
  // of the Verbs that made this verb.
  const std::string& Arg(const std::string& name, const std::string& help);
  // An optional one, empty when not given.
  const std::string& OptionalArg(const std::string& name, const std::string& help);
  // A gob name, required or optional; an empty name is refused.
  const std::string& NameArg(const std::string& name, const std::string& help,
                             bool required = true);
  // The flags that several verbs share.
  const bool& ForceFlag() { return Flag("-f,--force", "replace OUT if it exists"); }
  const bool& StrictFlag() {
    return Flag("--strict", "fail, writing nothing, where the layout rules would warn");
  }
  const bool& BackupFlag() {
    return Flag("--backup", "keep the previous library as LIBRARY.bak (one generation)");
  }
  const bool& DryRunFlag() {
    return Flag("-n,--dry-run", "print what would be done, changing and making no file");
  }
  // A list of one or more positional arguments.
  const std::vector<std::string>& Args(const std::string& name, const std::string& help);
  // A list of gob names, possibly none; an empty name is refused.
  const std::vector<std::string>& OptionalNameArgs(const std::string& name,
                                                   const std::string& help);
  // A required option with a value, such as "-o,--output".
  const std::string& ValueOption(const std::string& names, const std::string& value_name,
                                 const std::string& help);
  // An option with a value that may be left out (then empty).
  const std::string& OptionalValue(const std::string& names, const std::string& value_name,
                                   const std::string& help);
  // A flag of this verb only.
  const bool& Flag(const std::string& names, const std::string& help);
  // An optional number of at least 0, such as "--tolerance METRES"; -1 when
  // not given.
  const double& NumberOption(const std::string& names, const std::string& value_name,
                             const std::string& help);

  void Runs(Action action) { action_ = std::move(action); }

  CLI::App* command() const { return command_; }
  int Run(Session& session) const { return action_(session); }

 private:
  CLI::App* command_;
  Action action_;
  std::deque<std::string> strings_;
  std::deque<std::vector<std::string>> lists_;
  std::deque<bool> flags_;  // not vector<bool>: references must stay valid
  std::deque<double> numbers_;
};

class Verbs {
 public:
  explicit Verbs(CLI::App& app) : app_(app) {}

  // A new verb: a one-line summary for the list of verbs and an example
  // command for its own help.
  Verb& Add(const std::string& name, const std::string& summary, const std::string& example);

  // The verb the command line chose, or nullptr.
  const Verb* Chosen() const;
  bool Knows(const std::string& name) const;

 private:
  CLI::App& app_;
  std::deque<Verb> verbs_;
};

void AddContainerVerbs(Verbs& verbs);  // get, add, remove, empty, new
void AddBatchVerbs(Verbs& verbs);      // merge, split, split-list, extract-list, layers
void AddLayersVerb(Verbs& verbs);      // layers, added by AddBatchVerbs
void AddUpkeepVerbs(Verbs& verbs);     // repack, undo, added by AddBatchVerbs
void AddLayoutVerbs(Verbs& verbs);     // gob2lay, lay2gob, lays2gob, lay2mis
void AddPipelineVerbs(Verbs& verbs);   // extract-*, insert-layout, merge-gobs, merge-layouts
void AddQueryVerbs(Verbs& verbs);      // list, check, show, plot, diff
void AddCheckVerb(Verbs& verbs);       // check, added by AddQueryVerbs
void AddPlotVerb(Verbs& verbs);        // plot, added by AddQueryVerbs
void AddDiffVerb(Verbs& verbs);        // diff, added by AddQueryVerbs

}  // namespace kestav::cli

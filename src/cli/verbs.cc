/*
 * Wraps CLI11 so that each verb declares its arguments and gets back a reference to the place
 * where the parsed value will land. Verb stores those values in strings_, lists_, flags_ and
 * numbers_ and hands out references to their elements, which callers keep until parsing, so the
 * elements must stay in place as later options are added. Verbs registers each verb as a
 * subcommand in the "Verbs" group with an example footer. After parsing, Chosen picks the verb
 * that CLI11 parsed.
 */
#include "cli/verbs.h"

namespace kestav::cli {

const std::string& Verb::Arg(const std::string& name, const std::string& help) {
  std::string& value = strings_.emplace_back();
  // required() makes CLI11 fail the parse when the argument is missing; type_name("") keeps a type
  // out of the help.
  command_->add_option(name, value, help)->required()->type_name("");
  return value;
}

const std::string& Verb::OptionalArg(const std::string& name, const std::string& help) {
  std::string& value = strings_.emplace_back();
  command_->add_option(name, value, help)->type_name("");
  return value;
}

namespace {

CLI::Validator NotEmptyName() {
  // A nonempty string returned from the check is CLI11's failure message; the empty description
  // keeps a validator tag out of the help.
  return CLI::Validator(
      [](std::string& text) { return text.empty() ? std::string("the gob name is empty") : ""; },
      "");
}

}  // namespace

const std::string& Verb::NameArg(const std::string& name, const std::string& help,
                                 bool required) {
  const std::string& value = required ? Arg(name, help) : OptionalArg(name, help);
  // get_option finds the option just added by its name, so the check covers both the required and
  // the optional form.
  command_->get_option(name)->check(NotEmptyName());
  return value;
}

const std::vector<std::string>& Verb::OptionalNameArgs(const std::string& name,
                                                       const std::string& help) {
  std::vector<std::string>& values = lists_.emplace_back();
  command_->add_option(name, values, help)->type_name("")->check(NotEmptyName());
  return values;
}

const std::string& Verb::ValueOption(const std::string& names, const std::string& value_name,
                                     const std::string& help) {
  std::string& value = strings_.emplace_back();
  // Although it is called an option, this one is required: CLI11 fails the parse when it is not
  // given.
  command_->add_option(names, value, help)->required()->type_name(value_name);
  return value;
}

const std::string& Verb::OptionalValue(const std::string& names, const std::string& value_name,
                                       const std::string& help) {
  std::string& value = strings_.emplace_back();
  command_->add_option(names, value, help)->type_name(value_name);
  return value;
}

const std::vector<std::string>& Verb::Args(const std::string& name, const std::string& help) {
  std::vector<std::string>& values = lists_.emplace_back();
  command_->add_option(name, values, help)->required()->type_name("");
  return values;
}

const bool& Verb::Flag(const std::string& names, const std::string& help) {
  bool& value = flags_.emplace_back(false);
  command_->add_flag(names, value, help);
  return value;
}

const double& Verb::NumberOption(const std::string& names, const std::string& value_name,
                                 const std::string& help) {
  // -1 remains when the option is absent, and NonNegativeNumber refuses a negative value given on
  // the command line, so a negative value means that none was given.
  double& value = numbers_.emplace_back(-1);
  // The type name says it all; no ":NONNEGATIVE" after it.
  command_->add_option(names, value, help)
      ->type_name(value_name)
      ->check(CLI::Validator(CLI::NonNegativeNumber).description(""));
  return value;
}

Verb& Verbs::Add(const std::string& name, const std::string& summary,
                 const std::string& example) {
  CLI::App* command = app_.add_subcommand(name, summary);
  command->group("Verbs");
  command->footer("Example:\n  " + example);
  return verbs_.emplace_back(command);
}

// The first verb whose subcommand CLI11 parsed, or null when the command line named no verb.
const Verb* Verbs::Chosen() const {
  for (const Verb& verb : verbs_) {
    if (verb.command()->parsed()) return &verb;
  }
  return nullptr;
}

bool Verbs::Knows(const std::string& name) const {
  for (const Verb& verb : verbs_) {
    // Names must match exactly as written; there is no prefix or case folding.
    if (verb.command()->get_name() == name) return true;
  }
  return false;
}

}  // namespace kestav::cli

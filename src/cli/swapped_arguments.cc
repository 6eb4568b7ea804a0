#include "cli/swapped_arguments.h"

#include "ops/input_kind.h"
#include "platform/display_text.h"

namespace kestav::cli {

namespace {

// What a file is, as far as an argument's place cares.
struct Nature {
  bool container = false;  // a container the operations can read
  bool text = false;       // text: no container magic, no NUL byte
  size_t gobs = 0;
  FileKind guessed = FileKind::kContainer;
};

Nature Look(const std::string& path) {
  Nature n;
  gsl::Directory dir;
  n.container = CheckContainer(path, &dir).ok();
  n.gobs = dir.entries.size();
  n.text = !n.container && CheckTextFile(path, "file").ok();
  n.guessed = GuessFileKind(path);
  return n;
}

bool Fits(ArgumentKind kind, const Nature& n) {
  switch (kind) {
    case ArgumentKind::kLibrary: return n.container;
    case ArgumentKind::kGobFile: return n.container && n.gobs == 1;
    case ArgumentKind::kLayout:
    case ArgumentKind::kGobList: return n.text;
  }
  return false;
}

// Surely not of the kind: a file that is of none says nothing about order.
bool Misfits(ArgumentKind kind, const Nature& n) {
  switch (kind) {
    case ArgumentKind::kLibrary: return n.text;
    case ArgumentKind::kGobFile: return n.text || (n.container && n.gobs != 1);
    case ArgumentKind::kLayout:
    case ArgumentKind::kGobList: return n.container;
  }
  return false;
}

const char* Noun(ArgumentKind kind) {
  switch (kind) {
    case ArgumentKind::kLibrary: return "a library";
    case ArgumentKind::kGobFile: return "a gob file";
    case ArgumentKind::kLayout: return "a layout";
    case ArgumentKind::kGobList: return "a gob list";
  }
  return "";
}

// What the file is, in the words of the place it belongs to.
std::string WhatItIs(ArgumentKind kind, const Nature& n) {
  if (kind == ArgumentKind::kLayout && n.guessed == FileKind::kGobList) return "a gob list";
  if (kind == ArgumentKind::kGobList && n.guessed == FileKind::kLayout) return "a layout";
  if (kind == ArgumentKind::kLibrary && n.gobs != 1) {
    return "a library of " + std::to_string(n.gobs) + (n.gobs == 1 ? " gob" : " gobs");
  }
  return Noun(kind);
}

// An argument as a shell reads it back.
std::string ShellWord(const std::string& word) {
  if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                              "0123456789_-+=.,/:@%") == std::string::npos) {
    return word;
  }
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

Status SwappedArguments(const std::string& verb, const std::vector<std::string>& arguments,
                        size_t a, ArgumentKind kind_a, size_t b, ArgumentKind kind_b) {
  const Nature in_a = Look(arguments[a]), in_b = Look(arguments[b]);
  if (!(Misfits(kind_a, in_a) && Fits(kind_b, in_a) && Misfits(kind_b, in_b) &&
        Fits(kind_a, in_b))) {
    return Status::Ok();
  }
  std::string command = "gsltool " + verb;
  for (size_t i = 0; i < arguments.size(); ++i) {
    command += " " + ShellWord(arguments[i == a ? b : i == b ? a : i]);
  }
  return Status(Fault::kBadArgument, "", 0,
                Shortened(arguments[a]) + " is " + WhatItIs(kind_b, in_a) + ", not " +
                    Noun(kind_a) + ": did you mean `" + Shortened(command, 2 * kShownTextLimit) +
                    "`?");
}

}  // namespace kestav::cli

// Helpers of the export tests: the export tables as data, running programs,
// reading symbol tables with nm, and dlopen.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ops/exports/exact_names.h"

namespace kestav::testing {

struct ExportRow {
  std::string function;  // the plain C name
  std::string exact;     // the name callers look it up by
  std::string linked;    // the name it is linked under before renaming
};

#define KESTAV_EXPORT(function, prefix, decoration) \
  ExportRow{#function, KESTAV_EXACT_NAME(function, prefix, decoration), "_" #function decoration},
inline const std::vector<ExportRow> kKestavExports = {
#include "ops/exports/export_table.h"
};
#define KESTAV_EXPORT(function, prefix, decoration) \
  ExportRow{#function, KESTAV_EXACT_NAME(function, prefix, decoration), "_" #function decoration},
inline const std::vector<ExportRow> kProbeExports = {
#include "probe_table.h"
};

// What libkestav.so exports besides its table, under the plain name only.
inline const std::vector<std::string> kKestavPlainExports = {"kestav_last_error"};

// Every name a library of that table must export, and nothing else.
inline std::set<std::string> ExportedNames(const std::vector<ExportRow>& rows) {
  std::set<std::string> names;
  for (const ExportRow& row : rows) names.insert({row.function, row.exact});
  return names;
}

// The placeholder to exact-name pairs, as arguments of export_names.
inline std::vector<std::string> RenameArguments(const std::vector<ExportRow>& rows) {
  std::vector<std::string> args;
  for (const ExportRow& row : rows)
    if (row.linked != row.exact) args.insert(args.end(), {row.linked, row.exact});
  return args;
}

struct CommandResult {
  int exit_code;  // -1 when killed by a signal
  std::string output;  // stdout and stderr
};

inline CommandResult RunCommand(const std::vector<std::string>& argv) {
  std::string command;
  for (const std::string& arg : argv) {
    command += '\'';
    for (char c : arg) command += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += "' ";
  }
  command += "2>&1";
  CommandResult result{-1, ""};
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  int status = ::pclose(pipe);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

// The symbol names nm lists for a file (last word of each line).
inline std::set<std::string> NmNames(const std::vector<std::string>& options, const std::string& file) {
  std::vector<std::string> argv = {NM_TOOL};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(file);
  CommandResult nm = RunCommand(argv);
  EXPECT_EQ(nm.exit_code, 0) << nm.output;
  std::set<std::string> names;
  std::istringstream lines(nm.output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word, last;
    while (words >> word) last = word;
    if (!last.empty()) names.insert(last);
  }
  return names;
}

inline std::set<std::string> DefinedDynamicNames(const std::string& file) {
  return NmNames({"-D", "--defined-only"}, file);
}

// A library opened with dlopen for the length of a test.
class Library {
 public:
  explicit Library(const std::string& path) : handle_(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    EXPECT_NE(handle_, nullptr) << ::dlerror();
  }
  ~Library() {
    if (handle_) ::dlclose(handle_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  void* Find(const std::string& name) const { return handle_ ? ::dlsym(handle_, name.c_str()) : nullptr; }
  template <typename Function>
  Function Get(const std::string& name) const {
    return reinterpret_cast<Function>(Find(name));
  }

 private:
  void* handle_;
};

// The test library's functions, by exact name: the number each returns.
struct ProbeCall {
  const char* exact;
  int arity;
  int result;
};
inline const ProbeCall kProbeCalls[] = {
    {"_GSL_Probe", 1, 10},
    {"@GSL_Lay2Mis$qpct1t1", 3, 11},
    {"@GSL_Merge_Gobs$qpct1t1", 3, 12},
    {"@GSL_Split_List$qpct1", 2, 13},
};

// Every exact name of the test library resolves to its own function, and
// no placeholder is left.
inline void ExpectProbeNamesWork(const std::string& path) {
  Library lib(path);
  for (const ProbeCall& call : kProbeCalls) {
    void* f = lib.Find(call.exact);
    ASSERT_NE(f, nullptr) << call.exact;
    int got = call.arity == 1   ? reinterpret_cast<int (*)(const char*)>(f)("a")
              : call.arity == 2 ? reinterpret_cast<int (*)(const char*, const char*)>(f)("a", "b")
                                : reinterpret_cast<int (*)(const char*, const char*, const char*)>(f)(
                                      "a", "b", "c");
    EXPECT_EQ(got, call.result) << call.exact;
  }
  for (const ExportRow& row : kProbeExports)
    if (row.linked != row.exact) {
      EXPECT_EQ(lib.Find(row.linked), nullptr) << row.linked;
    }
}

}  // namespace kestav::testing

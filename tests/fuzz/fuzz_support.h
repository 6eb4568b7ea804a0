// What the fuzz targets share: one entry point, built either with libFuzzer
// (tools/run-fuzz) or with replay_main.cc, which feeds it the seeds and the
// regression cases in the ordinary suite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace kestav::fuzz {

// A property of the code that the input broke: a finding.
[[noreturn]] inline void Broken(const char* what) {
  std::fprintf(stderr, "fuzz: %s\n", what);
  std::abort();
}

inline void Expect(bool holds, const char* what) {
  if (!holds) Broken(what);
}

}  // namespace kestav::fuzz

// The gob-list reader of split-list and extract-list, and the check that
// says what it takes: both accept the same names, in the same order.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "ops/gob_list.h"
#include "platform/text_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestav;
  GobListReader reader;
  reader.OpenMemory("fuzzed.txt", data, size);
  std::vector<std::string> names;
  for (std::string name; reader.Next(&name);) {
    kestav::fuzz::Expect(name.size() == 10, "a name that is not ten characters long");
    names.push_back(name);
  }
  fuzz::Expect(reader.status().ok(), "bytes in memory fail to read");

  io::TextReader in;
  in.OpenMemory("fuzzed.txt", data, size);
  std::vector<io::LineFinding> findings;
  std::vector<std::string> checked;
  fuzz::Expect(CheckGobList(in, &findings, &checked).ok(), "bytes in memory fail to read");
  fuzz::Expect(checked == names, "the check and the reader take different names");
  fuzz::Expect(!names.empty() || !findings.empty(), "a list without a name goes without a word");
  return 0;
}

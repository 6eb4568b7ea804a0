// The reader of the record of layers: any bytes are refused with a reason,
// or read into a record whose text reads back as the same record.
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "layers/record_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestav::layers;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Record record;
  std::string why;
  if (!DecodeRecord(text, &record, &why)) {
    kestav::fuzz::Expect(!why.empty(), "a record refused without a reason");
    return 0;
  }
  const std::string written = EncodeRecord(record);
  Record back;
  kestav::fuzz::Expect(DecodeRecord(written, &back, &why), "a record as written does not read");
  kestav::fuzz::Expect(back == record, "a record as written reads as another");
  kestav::fuzz::Expect(EncodeRecord(back) == written, "one record is written as two texts");
  return 0;
}

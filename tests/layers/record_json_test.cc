// The record file: everything the record holds comes back exactly, names of
// any bytes included; a record of the first version is read and converted;
// and a file that is not a sound record is refused with the reason, never
// half read.
#include "layers/record_json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kestav::layers {
namespace {

Block BlockOf(uint32_t size, uint32_t length, uint8_t fill) {
  Block b;
  b.present = true;
  b.size = size;
  b.length = length;
  b.sha256.fill(fill);
  return b;
}

const std::string kStore = std::string(64, 'a') + ".store";

Record FullRecord() {
  Record r;
  r.library = Fingerprint{1312, {}};
  r.library->directory.fill(0x5a);
  r.layers = {"airfield.gsl", "caf\xe9.gsl"};
  r.stacks["1e0631.gob"] = {{Origin::kBefore, "", BlockOf(50, 50, 1), kStore, false},
                            {Origin::kLayer, "airfield.gsl", BlockOf(44, 40, 2), "", false}};
  r.stacks["1e0632.gob"] = {{Origin::kBefore, "", Block{}, "", false},
                            {Origin::kOutside, "", BlockOf(3, 3, 3), kStore, false},
                            {Origin::kLayer, "caf\xe9.gsl", BlockOf(4, 9, 4), "", true}};
  r.stacks["n\x80\xff.gob"] = {{Origin::kBefore, "", BlockOf(5, 5, 5), "", false},
                               {Origin::kLayer, "airfield.gsl", BlockOf(5, 5, 5), "", false}};
  // A clean copy's version beneath what the library held before records.
  r.stacks["1e0700.gob"] = {{Origin::kOriginal, "", BlockOf(6, 6, 6), kStore, false},
                            {Origin::kBefore, "", BlockOf(7, 7, 9), kStore, false},
                            {Origin::kLayer, "airfield.gsl", BlockOf(8, 8, 8), "", false}};
  Pending p;
  p.operation = Operation::kUndo;
  p.library_file = "harbour.gsl";
  p.layers_before = {"airfield.gsl", "harbour.gsl", "caf\xe9.gsl"};
  p.gobs.push_back({"1e0631.gob", BlockOf(7, 7, 7), Block{}, r.stacks["1e0631.gob"]});
  p.gobs.push_back({"200640.gob", Block{}, BlockOf(8, 8, 8), std::nullopt});
  r.pending = p;
  return r;
}

TEST(RecordJsonTest, EverythingComesBackExactly) {
  const Record record = FullRecord();
  Record back;
  std::string why;
  ASSERT_TRUE(DecodeRecord(EncodeRecord(record), &back, &why)) << why;
  EXPECT_EQ(back, record);
  EXPECT_EQ(EncodeRecord(back), EncodeRecord(record));

  Record empty, empty_back;
  ASSERT_TRUE(DecodeRecord(EncodeRecord(empty), &empty_back, &why)) << why;
  EXPECT_EQ(empty_back, empty);
}

// The record is written and read a gob at a time; the text is still the
// indented dump of its whole document, and a document laid out otherwise
// (no white space, its members in another order) reads the same.
TEST(RecordJsonTest, WrittenAndReadAGobAtATime) {
  using Json = nlohmann::ordered_json;
  for (const Record& record : {FullRecord(), Record()}) {
    const std::string text = EncodeRecord(record);
    const Json doc = Json::parse(text);
    EXPECT_EQ(text, doc.dump(1) + "\n");

    Json reversed = Json::object();
    std::vector<std::string> keys;
    for (const auto& [key, value] : doc.items()) keys.push_back(key);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) reversed[*key] = doc[*key];
    for (const std::string& other : {doc.dump(), reversed.dump(2)}) {
      Record back;
      std::string why;
      ASSERT_TRUE(DecodeRecord(other, &back, &why)) << why << "\n" << other;
      EXPECT_EQ(back, record);
    }
  }
}

// Version 1 had no fingerprint and called the base of an Add that found its
// own bytes in place "unknown": it is what the library held before records.
TEST(RecordJsonTest, AVersion1RecordIsConverted) {
  Record record = FullRecord();
  record.library.reset();
  std::string text = EncodeRecord(record);
  auto replace = [&](const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  replace("\"version\": 2", "\"version\": 1");
  replace(" \"library\": null,\n", "");
  const std::string n_stack = "\"name\": \"n\xc2\x80\xc3\xbf.gob\"";  // as UTF-8
  ASSERT_NE(text.find(n_stack), std::string::npos);
  const size_t base = text.find("\"before records\"", text.find(n_stack));
  text.replace(base, std::string("\"before records\"").size(), "\"unknown\"");
  Record back;
  std::string why;
  ASSERT_TRUE(DecodeRecord(text, &back, &why)) << why;
  EXPECT_EQ(back, record);
  // Version 2 never says "unknown".
  replace("\"version\": 1", "\"version\": 2, \"library\": null");
  EXPECT_FALSE(DecodeRecord(text, &back, &why));
  EXPECT_NE(why.find("unknown"), std::string::npos) << why;
}

TEST(RecordJsonTest, DamagedRecordsAreRefusedWithTheReason) {
  const std::string sound = EncodeRecord(FullRecord());
  auto with = [&](const std::string& from, const std::string& to) {
    std::string text = sound;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  struct Case {
    std::string text;
    const char* why;
  } cases[] = {
      {"", "not JSON"},
      {sound.substr(0, sound.size() / 2), "not JSON"},
      {"[1, 2]", "format"},
      {with("\"version\": 2", "\"version\": 3"), "version 3"},
      {with("\"directory_sha256\": \"5a", "\"directory_sha256\": \"z5"), "directory_sha256"},
      {with("\"kestav layers\"", "\"other\""), "not a record of layers"},
      {with("\"origin\": \"before records\"", "\"origin\": \"someday\""), "unknown origin"},
      {with("\"size\": 50", "\"size\": -1"), "size"},
      {with("\"size\": 50", "\"size\": 4294967296"), "size"},
      {with("\"sha256\": \"0101", "\"sha256\": \"zz01"), "sha256"},
      {with("\"store\": \"aaaa", "\"store\": \"../a"), "store"},
      {with("\"origin\": \"original\"", "\"origin\": \"layer\", \"layer\": \"airfield.gsl\""),
       "no base"},
      {with("\"origin\": \"original\"", "\"origin\": \"before records\""),
       "a base above the first version"},
      {with("\"operation\": \"undo\"", "\"operation\": \"rename\""), "unknown operation"},
      {with("\"name\": \"1e0632.gob\"", "\"name\": \"1e0631.gob\""), "listed twice"},
      {with("\"name\": \"1e0632.gob\"", "\"name\": \"\\u0100.gob\""), "U+00FF"},
      {with("\"name\": \"1e0632.gob\"", "\"name\": \"a-name-that-is-far-too-long.gob\""), "bytes"},
  };
  for (const Case& c : cases) {
    Record out;
    std::string why;
    EXPECT_FALSE(DecodeRecord(c.text, &out, &why)) << c.text;
    EXPECT_NE(why.find(c.why), std::string::npos) << why << " (expected: " << c.why << ")";
  }
}

TEST(RecordJsonTest, StoreFileNames) {
  EXPECT_TRUE(IsStoreFileName(kStore));
  for (std::string bad : {std::string("record.json"), std::string(64, 'A') + ".store",
                          std::string(63, 'a') + ".store", std::string(64, 'a') + ".stor"}) {
    EXPECT_FALSE(IsStoreFileName(bad)) << bad;
  }
}

}  // namespace
}  // namespace kestav::layers

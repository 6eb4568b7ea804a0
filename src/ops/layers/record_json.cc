/*
 * Converts a record of layers to and from JSON text with nlohmann's ordered_json, so keys come out
 * in the order they are set. EncodeRecord builds the document from the Put and Json helpers.
 * DecodeRecord parses without exceptions, then GetRecord and its Get helpers check every field and
 * throw Damaged with a reason, which DecodeRecord turns into a false result. Byte strings such as
 * gob and file names pass through TextOf on the way out and BytesOf on the way in, so any byte
 * value survives as UTF-8 text.
 */
#include "ops/layers/record_json.h"

#include <nlohmann/json.hpp>

#include <set>
#include <stdexcept>

namespace kestav::layers {

namespace {

using Json = nlohmann::ordered_json;

// A failure to read the record, with what is wrong.
struct Damaged : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---- bytes as text ----------------------------------------------------------

std::string TextOf(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else {
      // Each byte above 0x7F is written as the code point of the same value: 0xE9 gives 0xC3 0xA9,
      // since 0xE9 >> 6 is 3 and 0xE9 & 0x3F is 0x29.
      text += static_cast<char>(0xC0 | c >> 6);
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

std::string BytesOf(const std::string& text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      bytes += static_cast<char>(c);
      continue;
    }
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    // Only the two-byte forms TextOf produces are accepted: a lead of 0xC2 or 0xC3 followed by a
    // continuation byte. A lead at the end of the text sees next as 0 and fails. Reversing the
    // example, (0xC3 & 0x1F) << 6 | 0x29 is 0xE9.
    if ((c != 0xC2 && c != 0xC3) || (next & 0xC0) != 0x80) {
      throw Damaged("a name holds a character above U+00FF");
    }
    bytes += static_cast<char>((c & 0x1F) << 6 | (next & 0x3F));
    ++i;
  }
  return bytes;
}

// ---- reading helpers ----------------------------------------------------------

const Json& Field(const Json& object, const char* key) {
  // A missing or misplaced field ends the read with a Damaged that names the key.
  if (!object.is_object()) throw Damaged(std::string("expected an object holding \"") + key + "\"");
  auto it = object.find(key);
  if (it == object.end()) throw Damaged(std::string("\"") + key + "\" is missing");
  return *it;
}

std::string Text(const Json& value, const char* what) {
  if (!value.is_string()) throw Damaged(std::string(what) + " is not a string");
  return BytesOf(value.get<std::string>());
}

uint32_t Number32(const Json& value, const char* what) {
  // is_number_unsigned holds only for non-negative integers, so negative numbers and fractions are
  // refused; 4294967296 is refused as over 32 bits.
  if (!value.is_number_unsigned() || value.get<uint64_t>() > 0xFFFFFFFFu) {
    throw Damaged(std::string(what) + " is not a 32-bit count");
  }
  return static_cast<uint32_t>(value.get<uint64_t>());
}

bool Flag(const Json& object, const char* key) {
  // A missing flag counts as false, so VersionJson can leave out a false taken_out.
  auto it = object.find(key);
  if (it == object.end()) return false;
  if (!it->is_boolean()) throw Damaged(std::string("\"") + key + "\" is not true or false");
  return it->get<bool>();
}

// ---- blocks, versions, stacks ---------------------------------------------------

void PutBlock(Json& object, const Block& block) {
  // An absent block is written as the flag alone; size, length and digest are written only for a
  // present block.
  if (!block.present) {
    object["absent"] = true;
    return;
  }
  object["size"] = block.size;
  object["length"] = block.length;
  object["sha256"] = hash::ToHex(block.sha256);
}

Block GetBlock(const Json& object) {
  Block block;
  // An "absent" of false reads like no flag, and then size, length and sha256 are all required.
  if (Flag(object, "absent")) return block;
  block.present = true;
  block.size = Number32(Field(object, "size"), "size");
  block.length = Number32(Field(object, "length"), "length");
  const Json& digest = Field(object, "sha256");
  if (!digest.is_string() || !hash::FromHex(digest.get<std::string>(), &block.sha256)) {
    throw Damaged("sha256 is not 64 hexadecimal digits");
  }
  return block;
}

// Pending gobs write an absent block as null instead of the absent flag; GetBlockOrNull reads
// null, and also an object with "absent" true, as an empty Block.
Json BlockOrNull(const Block& block) {
  if (!block.present) return nullptr;
  Json object = Json::object();
  PutBlock(object, block);
  return object;
}

Block GetBlockOrNull(const Json& value) { return value.is_null() ? Block{} : GetBlock(value); }

constexpr std::pair<Origin, const char*> kOrigins[] = {
    {Origin::kBefore, "before records"}, {Origin::kOriginal, "original"},
    {Origin::kUnknown, "unknown"},       {Origin::kLayer, "layer"},
    {Origin::kOutside, "outside"},
};

Json VersionJson(const Version& v) {
  Json object = Json::object();
  for (const auto& [origin, text] : kOrigins) {
    if (origin == v.origin) object["origin"] = text;
  }
  // The layer name is written only for a layer origin, and GetVersion reads it only then.
  if (v.origin == Origin::kLayer) object["layer"] = TextOf(v.layer);
  PutBlock(object, v.block);
  if (!v.store.empty()) object["store"] = v.store;
  if (v.taken_out) object["taken_out"] = true;
  return object;
}

Version GetVersion(const Json& object) {
  Version v;
  const std::string origin = Text(Field(object, "origin"), "origin");
  bool known = false;
  for (const auto& [value, text] : kOrigins) {
    if (origin == text) {
      v.origin = value;
      known = true;
    }
  }
  if (!known) throw Damaged("unknown origin \"" + origin + "\"");
  if (v.origin == Origin::kLayer) v.layer = Text(Field(object, "layer"), "layer");
  v.block = GetBlock(object);
  if (object.contains("store")) {
    v.store = Text(object["store"], "store");
    if (!IsStoreFileName(v.store)) throw Damaged("store \"" + v.store + "\" is no store file name");
    if (!v.block.present) throw Damaged("an absent version names a store file");
  }
  v.taken_out = Flag(object, "taken_out");
  return v;
}

Json StackJson(const Stack& stack) {
  Json versions = Json::array();
  for (const Version& v : stack) versions.push_back(VersionJson(v));
  return versions;
}

// A stack is its base, then the versions that custom libraries and other
// programs put in; every version below the top that can come back is kept.
Stack GetStack(const Json& array, const std::string& name) {
  if (!array.is_array() || array.empty()) throw Damaged(name + ": no versions");
  Stack stack;
  for (const Json& item : array) stack.push_back(GetVersion(item));
  // The first version must satisfy IsBase and no later one may, so a stack holds exactly one base,
  // at index 0.
  if (!IsBase(stack.front().origin)) throw Damaged(name + ": the first version is no base");
  for (size_t i = 1; i < stack.size(); ++i) {
    if (IsBase(stack[i].origin)) throw Damaged(name + ": a base above the first version");
  }
  return stack;
}

std::vector<std::string> GetFiles(const Json& array, const char* what) {
  if (!array.is_array()) throw Damaged(std::string(what) + " is not a list");
  std::vector<std::string> files;
  for (const Json& item : array) files.push_back(Text(item, what));
  return files;
}

Json FilesJson(const std::vector<std::string>& files) {
  Json array = Json::array();
  for (const std::string& file : files) array.push_back(TextOf(file));
  return array;
}

constexpr std::pair<Operation, const char*> kOperations[] = {
    {Operation::kAdd, "add"}, {Operation::kRemove, "remove"}, {Operation::kSplit, "split"}};

Json PendingJson(const Pending& p) {
  Json gobs = Json::array();
  for (const PendingGob& g : p.gobs) {
    // stack_before is null when the pending gob has none; GetPending requires the key but accepts
    // null.
    gobs.push_back({{"name", TextOf(g.name)},
                    {"before", BlockOrNull(g.before)},
                    {"after", BlockOrNull(g.after)},
                    {"stack_before", g.stack_before ? StackJson(*g.stack_before) : Json(nullptr)}});
  }
  Json object = Json::object();
  for (const auto& [op, text] : kOperations) {
    if (op == p.operation) object["operation"] = text;
  }
  object["library"] = TextOf(p.library_file);
  object["layers_before"] = FilesJson(p.layers_before);
  object["gobs"] = std::move(gobs);
  return object;
}

Pending GetPending(const Json& object) {
  Pending p;
  const std::string op = Text(Field(object, "operation"), "operation");
  bool known = false;
  for (const auto& [value, text] : kOperations) {
    if (op == text) {
      p.operation = value;
      known = true;
    }
  }
  if (!known) throw Damaged("unknown operation \"" + op + "\"");
  p.library_file = Text(Field(object, "library"), "library");
  p.layers_before = GetFiles(Field(object, "layers_before"), "layers_before");
  const Json& gobs = Field(object, "gobs");
  if (!gobs.is_array()) throw Damaged("pending gobs are not a list");
  for (const Json& item : gobs) {
    PendingGob g;
    g.name = Text(Field(item, "name"), "name");
    g.before = GetBlockOrNull(Field(item, "before"));
    g.after = GetBlockOrNull(Field(item, "after"));
    const Json& stack = Field(item, "stack_before");
    if (!stack.is_null()) g.stack_before = GetStack(stack, g.name);
    p.gobs.push_back(std::move(g));
  }
  return p;
}

Record GetRecord(const Json& doc) {
  // Comparing a JSON value with the string is false for any non-string value, so a format of
  // another type is refused here too.
  if (Field(doc, "format") != "kestav layers") throw Damaged("not a record of layers");
  const Json& version = Field(doc, "version");
  if (!version.is_number_unsigned()) throw Damaged("version is not a number");
  // Only exactly kRecordVersion is read: older and newer records are both refused, with the
  // version quoted.
  if (version.get<uint64_t>() != kRecordVersion) {
    throw Damaged("version " + version.dump() + ", which this program does not read");
  }
  Record record;
  record.layers = GetFiles(Field(doc, "layers"), "layers");
  const Json& gobs = Field(doc, "gobs");
  if (!gobs.is_array()) throw Damaged("gobs are not a list");
  for (const Json& item : gobs) {
    std::string name = Text(Field(item, "name"), "name");
    // The length is counted in bytes after BytesOf, so a name must hold 1 to 19 bytes; a 20-byte
    // name is refused.
    if (name.empty() || name.size() >= 20) throw Damaged("a gob name of " + std::to_string(name.size()) + " bytes");
    if (record.stacks.count(name)) throw Damaged(name + " is listed twice");
    Stack stack = GetStack(Field(item, "versions"), name);
    for (const Version& v : stack) {
      // A layer version must name one of record.layers, except while a non-null pending operation
      // is present, in which case any layer name is accepted.
      if (v.origin == Origin::kLayer && !record.HasLayer(v.layer) &&
          !(doc.contains("pending") && !doc["pending"].is_null())) {
        throw Damaged(name + ": " + v.layer + " is not among the layers");
      }
    }
    record.stacks.emplace(std::move(name), std::move(stack));
  }
  if (doc.contains("pending") && !doc["pending"].is_null()) {
    record.pending = GetPending(doc["pending"]);
  }
  return record;
}

}  // namespace

bool IsStoreFileName(std::string_view name) {
  constexpr std::string_view kSuffix = ".store";
  // The form is exactly 64 lowercase hexadecimal digits followed by ".store", 70 characters in
  // all; an uppercase digit fails.
  if (name.size() != 64 + kSuffix.size() || name.substr(64) != kSuffix) return false;
  for (char c : name.substr(0, 64)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string EncodeRecord(const Record& record) {
  Json gobs = Json::array();
  // Gobs are written in the iteration order of record.stacks. A present pending operation is
  // written in full, an absent one as null.
  for (const auto& [name, stack] : record.stacks) {
    gobs.push_back({{"name", TextOf(name)}, {"versions", StackJson(stack)}});
  }
  Json doc = {{"format", "kestav layers"},
              {"version", kRecordVersion},
              {"layers", FilesJson(record.layers)},
              {"gobs", std::move(gobs)},
              {"pending", record.pending ? PendingJson(*record.pending) : Json(nullptr)}};
  // dump(1) indents one space per level, and the trailing newline ends the text with a line end.
  return doc.dump(1) + "\n";
}

bool DecodeRecord(std::string_view text, Record* out, std::string* why) {
  // With exceptions turned off, a syntax error gives a discarded value instead of throwing.
  const Json doc = Json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded()) {
    *why = "not JSON";
    return false;
  }
  // GetRecord throws before the assignment, so *out changes only on success. A Damaged and the
  // library's own exceptions both end up in *why.
  try {
    *out = GetRecord(doc);
    return true;
  } catch (const Damaged& e) {
    *why = e.what();
  } catch (const nlohmann::json::exception& e) {
    *why = e.what();
  }
  return false;
}

}  // namespace kestav::layers

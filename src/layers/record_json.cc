#include "layers/record_json.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <vector>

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
  if (!value.is_number_unsigned() || value.get<uint64_t>() > 0xFFFFFFFFu) {
    throw Damaged(std::string(what) + " is not a 32-bit count");
  }
  return static_cast<uint32_t>(value.get<uint64_t>());
}

bool Flag(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return false;
  if (!it->is_boolean()) throw Damaged(std::string("\"") + key + "\" is not true or false");
  return it->get<bool>();
}

// ---- blocks, versions, stacks ---------------------------------------------------

void PutBlock(Json& object, const Block& block) {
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

Json BlockOrNull(const Block& block) {
  if (!block.present) return nullptr;
  Json object = Json::object();
  PutBlock(object, block);
  return object;
}

Block GetBlockOrNull(const Json& value) { return value.is_null() ? Block{} : GetBlock(value); }

constexpr std::pair<Origin, const char*> kOrigins[] = {
    {Origin::kBefore, "before records"}, {Origin::kOriginal, "original"},
    {Origin::kLayer, "layer"},           {Origin::kOutside, "outside"},
};
// Version 1's base for an Add that found its own bytes in place: what the
// library held before records were kept, as every such base now is.
constexpr char kVersion1Unknown[] = "unknown";

Json VersionJson(const Version& v) {
  Json object = Json::object();
  for (const auto& [origin, text] : kOrigins) {
    if (origin == v.origin) object["origin"] = text;
  }
  if (v.origin == Origin::kLayer) object["layer"] = TextOf(v.layer);
  PutBlock(object, v.block);
  if (!v.store.empty()) object["store"] = v.store;
  if (v.taken_out) object["taken_out"] = true;
  return object;
}

// *version1 is set where the version holds what only version 1 writes.
Version GetVersion(const Json& object, bool* version1) {
  Version v;
  const std::string origin = Text(Field(object, "origin"), "origin");
  bool known = false;
  for (const auto& [value, text] : kOrigins) {
    if (origin == text) {
      v.origin = value;
      known = true;
    }
  }
  if (origin == kVersion1Unknown) {
    v.origin = Origin::kBefore;
    known = *version1 = true;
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

// A stack is its base (with what the library held before records were kept
// above a clean copy's version), then the versions that custom libraries and
// other programs put in; every version below the top that can come back is
// kept.
Stack GetStack(const Json& array, const std::string& name, bool* version1) {
  if (!array.is_array() || array.empty()) throw Damaged(name + ": no versions");
  Stack stack;
  for (const Json& item : array) stack.push_back(GetVersion(item, version1));
  if (!IsBase(stack.front().origin)) throw Damaged(name + ": the first version is no base");
  for (size_t i = 1; i < stack.size(); ++i) {
    const bool above_clean = i == 1 && stack[i].origin == Origin::kBefore &&
                             stack[0].origin == Origin::kOriginal;
    if (IsBase(stack[i].origin) && !above_clean) {
      throw Damaged(name + ": a base above the first version");
    }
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

constexpr std::pair<Operation, const char*> kOperations[] = {{Operation::kAdd, "add"},
                                                            {Operation::kRemove, "remove"},
                                                            {Operation::kSplit, "split"},
                                                            {Operation::kUndo, "undo"}};

Json FingerprintJson(const std::optional<Fingerprint>& library) {
  if (!library) return nullptr;
  return Json{{"size", library->size}, {"directory_sha256", hash::ToHex(library->directory)}};
}

std::optional<Fingerprint> GetFingerprint(const Json& value) {
  if (value.is_null()) return std::nullopt;
  Fingerprint f;
  const Json& size = Field(value, "size");
  if (!size.is_number_unsigned()) throw Damaged("the library's size is not a count");
  f.size = size.get<uint64_t>();
  const Json& digest = Field(value, "directory_sha256");
  if (!digest.is_string() || !hash::FromHex(digest.get<std::string>(), &f.directory)) {
    throw Damaged("directory_sha256 is not 64 hexadecimal digits");
  }
  return f;
}

// ---- writing, one element at a time ------------------------------------------

// The record's text as it is made, handed on a piece at a time.
struct TextOut {
  std::string text;
  const std::function<void(std::string_view)>& put;

  // Hands on what is made once it makes a piece.
  void Pass() {
    if (text.size() >= (64 << 10)) Flush();
  }
  void Flush() {
    if (!text.empty()) put(text);
    text.clear();
  }
};

// `value` as an indented dump whose first line continues `out` at `level`.
// Strings hold no raw line breaks, so every break in the dump starts a line.
void AppendValue(TextOut& out, const Json& value, int level) {
  for (char c : value.dump(1)) {
    out.text += c;
    if (c == '\n') out.text.append(static_cast<size_t>(level), ' ');
  }
}

// The items of `range` as an indented array at `level`, each made by
// `json_of` and dropped once written.
template <typename Range, typename JsonOf>
void AppendArray(TextOut& out, const Range& range, int level, JsonOf json_of) {
  if (std::begin(range) == std::end(range)) {
    out.text += "[]";
    return;
  }
  const std::string inner(static_cast<size_t>(level + 1), ' ');
  out.text += "[";
  const char* separator = "\n";
  for (const auto& item : range) {
    out.text += separator;
    out.text += inner;
    AppendValue(out, json_of(item), level + 1);
    out.Pass();
    separator = ",\n";
  }
  out.text += "\n" + std::string(static_cast<size_t>(level), ' ') + "]";
}

void AppendPending(TextOut& out, const Pending& p) {
  Json head = Json::object();
  for (const auto& [op, text] : kOperations) {
    if (op == p.operation) head["operation"] = text;
  }
  head["library"] = TextOf(p.library_file);
  head["layers_before"] = FilesJson(p.layers_before);
  out.text += "{";
  for (const auto& [key, value] : head.items()) {
    out.text += "\n  " + Json(key).dump() + ": ";
    AppendValue(out, value, 2);
    out.text += ",";
  }
  out.text += "\n  \"gobs\": ";
  AppendArray(out, p.gobs, 2, [](const PendingGob& g) {
    return Json{{"name", TextOf(g.name)},
                {"before", BlockOrNull(g.before)},
                {"after", BlockOrNull(g.after)},
                {"stack_before", g.stack_before ? StackJson(*g.stack_before) : Json(nullptr)}};
  });
  out.text += "\n }";
}

// ---- reading, one element at a time --------------------------------------------

PendingGob GetPendingGob(const Json& item, bool* version1) {
  PendingGob g;
  g.name = Text(Field(item, "name"), "name");
  g.before = GetBlockOrNull(Field(item, "before"));
  g.after = GetBlockOrNull(Field(item, "after"));
  const Json& stack = Field(item, "stack_before");
  if (!stack.is_null()) g.stack_before = GetStack(stack, g.name, version1);
  return g;
}

Pending GetPending(const Json& object, bool* version1) {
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
  for (const Json& item : gobs) p.gobs.push_back(GetPendingGob(item, version1));
  return p;
}

void AddStack(Record& record, const Json& item, bool* version1) {
  std::string name = Text(Field(item, "name"), "name");
  if (name.empty() || name.size() >= 20) {
    throw Damaged("a gob name of " + std::to_string(name.size()) + " bytes");
  }
  if (record.stacks.count(name)) throw Damaged(name + " is listed twice");
  Stack stack = GetStack(Field(item, "versions"), name, version1);
  record.stacks.emplace(std::move(name), std::move(stack));
}

// Reads the gobs of the record and of its pending operation as the parser
// finishes each of them, and drops them from the document, so that no more
// than one gob is held as JSON. The rest of the document is read at the end.
class RecordReader {
 public:
  bool operator()(int depth, nlohmann::json::parse_event_t event, Json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    const auto at = static_cast<size_t>(depth);
    if (event == Event::key || event == Event::object_start || event == Event::array_start) {
      if (path_.size() <= at) path_.resize(at + 1);
      if (event == Event::key) {
        path_[at].key = parsed.get<std::string>();
      } else {
        path_[at].array = event == Event::array_start;
      }
      return true;
    }
    if (event != Event::object_end || !error_.empty()) return true;
    try {
      if (Under(at, {"gobs"})) {
        AddStack(record_, parsed, &version1_);
        return false;
      }
      if (Under(at, {"pending", "gobs"})) {
        pending_gobs_.push_back(GetPendingGob(parsed, &version1_));
        return false;
      }
    } catch (const Damaged& e) {
      error_ = e.what();
    }
    return true;
  }

  // The record, from what is left of the document.
  Record Finish(const Json& doc) {
    if (Field(doc, "format") != "kestav layers") throw Damaged("not a record of layers");
    const Json& version = Field(doc, "version");
    if (!version.is_number_unsigned()) throw Damaged("version is not a number");
    const uint64_t number = version.get<uint64_t>();
    if (number != 1 && number != kRecordVersion) {
      throw Damaged("version " + version.dump() + ", which this program does not read");
    }
    if (!error_.empty()) throw Damaged(error_);
    if (number != 1) record_.library = GetFingerprint(Field(doc, "library"));
    record_.layers = GetFiles(Field(doc, "layers"), "layers");
    if (doc.contains("stale_layers")) record_.stale_layers = GetFiles(doc["stale_layers"], "stale_layers");
    const Json& gobs = Field(doc, "gobs");
    if (!gobs.is_array()) throw Damaged("gobs are not a list");
    for (const Json& item : gobs) AddStack(record_, item, &version1_);  // only what is no object is left
    const bool pending = doc.contains("pending") && !doc["pending"].is_null();
    if (pending) {
      record_.pending = GetPending(doc["pending"], &version1_);
      record_.pending->gobs.insert(record_.pending->gobs.begin(),
                                   std::make_move_iterator(pending_gobs_.begin()),
                                   std::make_move_iterator(pending_gobs_.end()));
    } else if (!pending_gobs_.empty()) {
      throw Damaged("pending gobs without a pending operation");
    }
    if (version1_ && number != 1) throw Damaged("origin \"unknown\" in a record of version 2");
    for (const auto& [name, stack] : record_.stacks) {
      for (const Version& v : stack) {
        if (v.origin == Origin::kLayer && !pending && !record_.HasLayer(v.layer)) {
          throw Damaged(name + ": " + v.layer + " is not among the layers");
        }
      }
    }
    return std::move(record_);
  }

 private:
  struct Level {
    std::string key;     // the last key read in the object at this depth
    bool array = false;  // whether the value at this depth is an array
  };

  // Whether an object ending at `depth` is an element of the array that
  // `keys` lead to from the top of the document.
  bool Under(size_t depth, std::initializer_list<const char*> keys) const {
    if (depth != keys.size() + 1 || path_.size() < depth || path_[0].array) return false;
    size_t d = 1;
    for (const char* key : keys) {
      if (path_[d].key != key || path_[d].array != (d == keys.size())) return false;
      ++d;
    }
    return true;
  }

  std::vector<Level> path_;
  Record record_;
  std::vector<PendingGob> pending_gobs_;
  std::string error_;      // the first gob that could not be read
  bool version1_ = false;  // something only version 1 writes was read
};

}  // namespace

bool IsStoreFileName(std::string_view name) {
  constexpr std::string_view kSuffix = ".store";
  if (name.size() != 64 + kSuffix.size() || name.substr(64) != kSuffix) return false;
  for (char c : name.substr(0, 64)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The record is written one gob at a time, in the layout of an indented
// dump of the whole document (one space a level): a record of 16,384 gobs
// made as one JSON document and one text took 120 MiB.
void WriteRecord(const Record& record, const std::function<void(std::string_view)>& put) {
  TextOut out{"{\n \"format\": \"kestav layers\",\n \"version\": " +
                  std::to_string(kRecordVersion) + ",\n \"library\": ",
              put};
  AppendValue(out, FingerprintJson(record.library), 1);
  out.text += ",\n \"layers\": ";
  AppendValue(out, FilesJson(record.layers), 1);
  if (!record.stale_layers.empty()) {
    out.text += ",\n \"stale_layers\": ";
    AppendValue(out, FilesJson(record.stale_layers), 1);
  }
  out.text += ",\n \"gobs\": ";
  AppendArray(out, record.stacks, 1, [](const auto& entry) {
    const auto& [name, stack] = entry;
    return Json{{"name", TextOf(name)}, {"versions", StackJson(stack)}};
  });
  out.text += ",\n \"pending\": ";
  if (record.pending) {
    AppendPending(out, *record.pending);
  } else {
    out.text += "null";
  }
  out.text += "\n}\n";
  out.Flush();
}

std::string EncodeRecord(const Record& record) {
  std::string text;
  WriteRecord(record, [&](std::string_view piece) { text += piece; });
  return text;
}

bool DecodeRecord(std::string_view text, Record* out, std::string* why) {
  RecordReader reader;
  const Json doc = Json::parse(text.begin(), text.end(), std::ref(reader), false);
  if (doc.is_discarded()) {
    *why = "not JSON";
    return false;
  }
  try {
    *out = reader.Finish(doc);
    return true;
  } catch (const Damaged& e) {
    *why = e.what();
  } catch (const nlohmann::json::exception& e) {
    *why = e.what();
  }
  return false;
}

}  // namespace kestav::layers

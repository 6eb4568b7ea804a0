// The record file as text: JSON, versioned, described in docs/layers.md.
// Names and file names are bytes; each byte is written as the character of
// the same number (U+0000 to U+00FF), so that every name comes back exactly.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "layers/record.h"

namespace kestav::layers {

// The version written; version 1 is read too, and converted.
inline constexpr int kRecordVersion = 2;

// Writes the record's text to `put`, a piece at a time: no more than one gob
// is held as JSON or text.
void WriteRecord(const Record& record, const std::function<void(std::string_view)>& put);
// The whole text at once.
std::string EncodeRecord(const Record& record);

// False, with what is wrong, for text that is not a record of a version
// this program reads, or one that contradicts itself.
bool DecodeRecord(std::string_view text, Record* out, std::string* why);

// What a store file's name must look like: 64 lowercase hexadecimal digits
// and ".store".
bool IsStoreFileName(std::string_view name);

}  // namespace kestav::layers

/*
 * Checks a container's header, directory and blocks without changing it, collecting each problem
 * as a LibraryFinding in a LibraryCheck. A non-OK Status means only that the file could not be
 * opened or read; a malformed file still returns Ok with its findings. CheckLibrary reads the
 * header, then the directory, and passes the decoded entries to CheckNames and CheckBlocks. Those
 * report through a Findings object that tags each text with the entry's index and printable name.
 */
#include "ops/library_check.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "container/gsl_format.h"
#include "platform/byte_stream.h"

namespace kestav {

namespace {

using gsl::GslDirEntry;
using gsl::GslHeader;

std::string Num(uint64_t v) { return std::to_string(v); }

// The bytes a block may occupy: extraction copies dataLength bytes, insertion
// and removal move dataSize bytes, so both must fit.
uint64_t BlockExtent(const GslDirEntry& e) { return std::max(e.dataSize, e.dataLength); }

class Findings {
 public:
  // entries is held by pointer and read only when Entry or Other is called, so CheckLibrary may
  // fill the vector after constructing this.
  Findings(LibraryCheck* out, const std::vector<GslDirEntry>* entries)
      : out_(out), entries_(entries) {}

  void File(std::string text) {
    out_->findings.push_back({LibraryFinding::kWholeFile, {}, std::move(text)});
  }
  void Entry(size_t i, std::string text) {
    out_->findings.push_back(
        {static_cast<int64_t>(i), PrintableName((*entries_)[i].Name()), std::move(text)});
  }
  // "entry 4 (1e0630.gob)", for a finding that names a second entry.
  std::string Other(size_t i) const {
    return "entry " + Num(i) + " (" + PrintableName((*entries_)[i].Name()) + ")";
  }

 private:
  LibraryCheck* out_;
  const std::vector<GslDirEntry>* entries_;
};

void CheckNames(const std::vector<GslDirEntry>& entries, Findings& findings) {
  // The string views point into entries, which outlives the map.
  std::map<std::string_view, size_t> first_of;
  for (size_t i = 0; i < entries.size(); ++i) {
    const GslDirEntry& e = entries[i];
    if (!e.NameTerminated()) findings.Entry(i, "name fills all 20 bytes without a NUL");
    auto [seen, inserted] = first_of.emplace(e.Name(), i);
    // A duplicate is not also tested for order, so each entry gets at most one of the two
    // findings. The order test compares only directory neighbours.
    if (!inserted) {
      findings.Entry(i, "duplicate name, also at " + findings.Other(seen->second));
    } else if (i > 0 && gsl::CompareNames(entries[i - 1].Name(), e.Name()) > 0) {
      findings.Entry(i, "out of name order: sorts before " + findings.Other(i - 1));
    }
  }
}

void CheckBlocks(const std::vector<GslDirEntry>& entries, uint64_t directory_end,
                 uint64_t file_bytes, Findings& findings) {
  for (size_t i = 0; i < entries.size(); ++i) {
    const GslDirEntry& e = entries[i];
    const uint64_t end = uint64_t{e.dataOffset} + BlockExtent(e);
    if (e.dataOffset % 32 != 0) {
      findings.Entry(i, "block at " + Num(e.dataOffset) + " is not on a multiple of 32");
    }
    if (e.dataOffset < directory_end) {
      findings.Entry(i, "block at " + Num(e.dataOffset) +
                            " starts inside the header or directory (which end at " +
                            Num(directory_end) + ")");
    }
    if (end > file_bytes) {
      findings.Entry(i, "block " + Num(e.dataOffset) + " + " + Num(BlockExtent(e)) +
                            " bytes ends at " + Num(end) + ", past the end of the file (" +
                            Num(file_bytes) + " bytes)");
    }
  }

  // In the order of their offsets, each block must start at or after the end
  // of every block before it. Empty blocks occupy nothing.
  std::vector<size_t> order;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (BlockExtent(entries[i]) > 0) order.push_back(i);
  }
  // stable_sort keeps directory order among blocks with the same offset.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return entries[a].dataOffset < entries[b].dataOffset;
  });
  uint64_t reach = 0;  // the furthest end of the blocks so far
  size_t reacher = 0;  // the entry whose block reaches that far
  for (size_t k = 0; k < order.size(); ++k) {
    const GslDirEntry& e = entries[order[k]];
    const uint64_t end = uint64_t{e.dataOffset} + BlockExtent(e);
    // Example: blocks 256-320, 288-304 and 300-336 in offset order. The second starts before reach
    // 320 and overlaps the first. The third also overlaps the first, because the second did not
    // raise the reach; the third then raises it to 336.
    if (k > 0 && e.dataOffset < reach) {
      findings.Entry(order[k], "block " + Num(e.dataOffset) + "-" + Num(end) +
                                   " overlaps the block of " + findings.Other(reacher) + ", " +
                                   Num(entries[reacher].dataOffset) + "-" + Num(reach));
    }
    if (k == 0 || end > reach) {
      reach = end;
      reacher = order[k];
    }
  }
}

}  // namespace

std::string PrintableName(std::string_view name) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : name) {
    auto b = static_cast<unsigned char>(c);
    // Backslash is doubled, so a literal "\x07" in a name cannot be confused with the escape for
    // byte 0x07, which every byte outside 0x20 to 0x7E gets.
    if (b == '\\') {
      out += "\\\\";
    } else if (b >= 0x20 && b < 0x7f) {
      out += c;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

std::string LibraryFinding::Describe() const {
  if (entry == kWholeFile) return text;
  return "entry " + std::to_string(entry) + " (" + name + "): " + text;
}

Status CheckLibrary(const std::string& path, LibraryCheck* out) {
  *out = LibraryCheck();
  // out was reset above, so a failed open returns with an empty check.
  io::FileReader file;
  Status s = file.Open(path);
  if (!s.ok()) return s;
  return CheckLibrary(file, out);
}

Status CheckLibrary(io::FileReader& file, LibraryCheck* out) {
  *out = LibraryCheck();
  Status s;
  out->file_bytes = file.size();
  std::vector<GslDirEntry> entries;
  Findings findings(out, &entries);

  // A file shorter than the header gets a single whole-file finding and an Ok status, since
  // nothing else can be read.
  if (file.size() < gsl::kHeaderSize) {
    findings.File("header runs past the end of the file (file " + Num(file.size()) + " bytes)");
    return Status::Ok();
  }
  uint8_t head[gsl::kHeaderSize];
  s = file.ReadAt(0, head, sizeof head);
  if (!s.ok()) return s;
  const GslHeader header = GslHeader::Decode(head);
  out->entry_count = header.entryCount;
  // The literal has seven letters plus its terminating NUL, so all eight magic bytes are compared.
  if (std::memcmp(header.magic.data(), "BSGIAB3", 8) != 0) {
    findings.File("magic is not BSGIAB3 followed by a NUL");
  }
  // Computed in 64 bits, so a huge entryCount cannot wrap around and seem to fit.
  const uint64_t directory_end = gsl::kHeaderSize + uint64_t{gsl::kEntrySize} * header.entryCount;
  if (directory_end > file.size()) {
    // Nothing after the header means anything then.
    findings.File("directory runs past the end of the file (entryCount " +
                  Num(header.entryCount) + ", file " + Num(file.size()) + " bytes)");
    return Status::Ok();
  }
  // A wrong fileSize is only a finding; the blocks are still checked against the real length of
  // the file.
  if (header.fileSize != file.size()) {
    findings.File("fileSize " + Num(header.fileSize) + " differs from the length of the file (" +
                  Num(file.size()) + " bytes)");
  }

  std::vector<uint8_t> raw(directory_end - gsl::kHeaderSize);
  s = file.ReadAt(gsl::kHeaderSize, raw.data(), raw.size());
  if (!s.ok()) return s;
  entries.reserve(header.entryCount);
  for (uint32_t i = 0; i < header.entryCount; ++i) {
    entries.push_back(GslDirEntry::Decode(raw.data() + size_t{i} * gsl::kEntrySize));
  }
  CheckNames(entries, findings);
  CheckBlocks(entries, directory_end, file.size(), findings);
  // One entry's findings together, in directory order, file-wide ones first.
  std::stable_sort(out->findings.begin(), out->findings.end(),
                   [](const LibraryFinding& a, const LibraryFinding& b) { return a.entry < b.entry; });
  return Status::Ok();
}

}  // namespace kestav

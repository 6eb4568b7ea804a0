/*
 * Renames defined dynamic symbols of a 64-bit little-endian ELF shared library in place, by
 * overwriting bytes of their names in the string table, so no name's length or position changes.
 * Parse reads the header tables into an Elf. RenameSymbols then checks that the dynamic symbol
 * table, the SysV hash table, the dynamic string table and the dynamic section all link to each
 * other and are loaded from their own bytes, and reads the hash table while the old names still
 * match. It then renames in the dynamic and static symbol tables, rebuilds the hash buckets and
 * chains under the new names, and reads them back to confirm. Every problem throws Refusal,
 * sometimes after bytes have already been patched.
 */
#include "rename_symbols.h"

#include <cstring>
#include <optional>
#include <set>

namespace kestav::export_names {
namespace {

// ELF constants, as the ELF64 format and the GNU extensions define them.
constexpr uint16_t kEtDyn = 3;
constexpr uint32_t kPtLoad = 1;
constexpr uint32_t kShtSymtab = 2;
constexpr uint32_t kShtStrtab = 3;
constexpr uint32_t kShtHash = 5;
constexpr uint32_t kShtDynamic = 6;
constexpr uint32_t kShtNobits = 8;
constexpr uint32_t kShtDynsym = 11;
constexpr uint32_t kShtGnuHash = 0x6ffffff6;
constexpr uint32_t kShtGnuVerdef = 0x6ffffffd;
constexpr uint32_t kShtGnuVerneed = 0x6ffffffe;
constexpr uint64_t kDtNull = 0;
constexpr uint64_t kDtNeeded = 1;
constexpr uint64_t kDtHash = 4;
constexpr uint64_t kDtStrtab = 5;
constexpr uint64_t kDtSymtab = 6;
constexpr uint64_t kDtStrsz = 10;
constexpr uint64_t kDtSoname = 14;
constexpr uint64_t kDtRpath = 15;
constexpr uint64_t kDtRunpath = 29;
constexpr uint64_t kDtGnuHash = 0x6ffffef5;
constexpr uint64_t kDtAuxiliary = 0x7ffffffd;
constexpr uint64_t kDtFilter = 0x7fffffff;
// The sizes of one Elf64_Sym and one Elf64_Dyn; SymbolCount and ReadDynamic refuse any section
// whose entsize differs.
constexpr uint64_t kSymEntrySize = 24;
constexpr uint64_t kDynEntrySize = 16;

[[noreturn]] void Refuse(const std::string& why) { throw Refusal(why); }

// The file's bytes with bounds-checked little-endian field access.
class Image {
 public:
  // Keeps a reference to the caller's vector, so Put32 and PutByte change the very bytes main
  // later writes out; the vector must outlive the Image.
  explicit Image(std::vector<uint8_t>& bytes) : b_(bytes) {}

  uint64_t size() const { return b_.size(); }

  void Check(uint64_t at, uint64_t n, const std::string& what) const {
    // Compares n against size minus at, after checking at, so at plus n can never wrap around; at
    // equal to size with n 0 passes, with n 1 it refuses.
    if (at > b_.size() || n > b_.size() - at) Refuse(what + " lies outside the file");
  }
  uint64_t Get(uint64_t at, int width) const {
    Check(at, width, "a field at offset " + std::to_string(at));
    uint64_t v = 0;
    // Reads from the highest byte down, giving little-endian order: bytes 0x34 0x12 at width 2
    // give 0x1234.
    for (int i = width - 1; i >= 0; --i) v = v << 8 | b_[at + i];
    return v;
  }
  uint8_t U8(uint64_t at) const { return static_cast<uint8_t>(Get(at, 1)); }
  uint16_t U16(uint64_t at) const { return static_cast<uint16_t>(Get(at, 2)); }
  uint32_t U32(uint64_t at) const { return static_cast<uint32_t>(Get(at, 4)); }
  uint64_t U64(uint64_t at) const { return Get(at, 8); }

  void Put32(uint64_t at, uint32_t v) {
    Check(at, 4, "a field at offset " + std::to_string(at));
    for (int i = 0; i < 4; ++i) b_[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  void PutByte(uint64_t at, uint8_t v) {
    Check(at, 1, "a byte at offset " + std::to_string(at));
    b_[at] = v;
  }

 private:
  std::vector<uint8_t>& b_;
};

// Fields of one 64-byte section header; label starts as "section #i" and Parse later replaces it
// with the section's name.
struct Section {
  uint32_t index = 0;
  uint32_t name = 0;
  uint32_t type = 0;
  uint64_t addr = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
  uint32_t link = 0;
  uint32_t info = 0;
  uint64_t entsize = 0;
  std::string label;  // the section's name, for messages
};

// Only the program header fields CheckLoadedFromItsBytes needs.
struct Segment {
  uint32_t type = 0;
  uint64_t offset = 0;
  uint64_t vaddr = 0;
  uint64_t filesz = 0;
};

struct Elf {
  std::vector<Section> sections;
  std::vector<Segment> segments;
  uint32_t shstrndx = 0;
};

// The NUL-terminated string at `offset` of a string table section.
std::string StringAt(const Image& im, const Section& strtab, uint64_t offset) {
  // The offset must lie inside the table, and the scan stops at the section's end, so a name
  // running past it is refused rather than read from the next section.
  if (offset >= strtab.size) Refuse("a name lies outside " + strtab.label);
  std::string s;
  for (uint64_t at = strtab.offset + offset; at < strtab.offset + strtab.size; ++at) {
    uint8_t c = im.U8(at);
    if (c == 0) return s;
    s.push_back(static_cast<char>(c));
  }
  Refuse("a name in " + strtab.label + " has no terminating NUL");
}

Elf Parse(const Image& im) {
  static const uint8_t kMagic[4] = {0x7f, 'E', 'L', 'F'};
  // 64 bytes is the ELF64 header; bytes 4, 5 and 6 of e_ident hold class, data encoding and
  // version, e_type is at 16 and e_version at 20.
  if (im.size() < 64) Refuse("too short for an ELF header");
  for (int i = 0; i < 4; ++i)
    if (im.U8(i) != kMagic[i]) Refuse("not an ELF file");
  if (im.U8(4) != 2) Refuse("not a 64-bit ELF file");
  if (im.U8(5) != 1) Refuse("not a little-endian ELF file");
  if (im.U8(6) != 1 || im.U32(20) != 1) Refuse("unknown ELF version");
  if (im.U16(16) != kEtDyn) Refuse("not a shared library (ELF type is not ET_DYN)");

  // ELF64 header offsets: e_phoff 32, e_shoff 40, e_phentsize 54, e_phnum 56, e_shentsize 58,
  // e_shnum 60, e_shstrndx 62.
  uint64_t phoff = im.U64(32);
  uint64_t shoff = im.U64(40);
  uint16_t phentsize = im.U16(54);
  uint16_t phnum = im.U16(56);
  uint16_t shentsize = im.U16(58);
  uint16_t shnum = im.U16(60);
  uint16_t shstrndx = im.U16(62);
  // Extended numbering (phnum 0xffff, shnum 0) never occurs in a library of
  // ours; refusing it keeps the reading simple.
  if (shoff == 0 || shnum == 0) Refuse("no section header table");
  if (shentsize != 64) Refuse("unexpected section header size " + std::to_string(shentsize));
  if (phnum == 0xffff) Refuse("too many program headers");
  if (phnum != 0 && phentsize != 56) Refuse("unexpected program header size " + std::to_string(phentsize));
  if (shstrndx == 0 || shstrndx >= shnum) Refuse("no section name table");
  // Counts are widened to 64 bits before multiplying, and both tables are checked to fit before
  // any entry is read.
  im.Check(shoff, uint64_t{shnum} * 64, "the section header table");
  im.Check(phoff, uint64_t{phnum} * 56, "the program header table");

  Elf e;
  e.shstrndx = shstrndx;
  for (uint32_t i = 0; i < shnum; ++i) {
    uint64_t at = shoff + uint64_t{i} * 64;
    Section s;
    s.index = i;
    s.name = im.U32(at);
    s.type = im.U32(at + 4);
    s.addr = im.U64(at + 16);
    s.offset = im.U64(at + 24);
    s.size = im.U64(at + 32);
    s.link = im.U32(at + 40);
    s.info = im.U32(at + 44);
    s.entsize = im.U64(at + 56);
    s.label = "section #" + std::to_string(i);
    // A NOBITS section has no bytes in the file, so its offset and size are not checked against
    // the file.
    if (s.type != kShtNobits) im.Check(s.offset, s.size, s.label);
    e.sections.push_back(s);
  }
  for (uint32_t i = 0; i < phnum; ++i) {
    uint64_t at = phoff + uint64_t{i} * 56;
    // Program header offsets: p_type 0, p_offset 8, p_vaddr 16, p_filesz 32.
    e.segments.push_back({im.U32(at), im.U64(at + 8), im.U64(at + 16), im.U64(at + 32)});
  }

  const Section& names = e.sections[shstrndx];
  if (names.type != kShtStrtab) Refuse("the section name table is not a string table");
  // Names are looked up only after every header is read, because the name table is itself one of
  // the sections.
  for (Section& s : e.sections) s.label = StringAt(im, names, s.name);
  return e;
}

// Returns null when no section has the type and refuses when two do, so each caller decides
// whether absence is an error.
const Section* FindUnique(const Elf& e, uint32_t type, const char* what) {
  const Section* found = nullptr;
  for (const Section& s : e.sections) {
    if (s.type != type) continue;
    if (found) Refuse(std::string("more than one ") + what);
    found = &s;
  }
  return found;
}

// sh_link must be a nonzero, in-range index whose section has the expected type.
const Section& Linked(const Elf& e, const Section& s, uint32_t type) {
  if (s.link == 0 || s.link >= e.sections.size() || e.sections[s.link].type != type)
    Refuse(s.label + " links to an unexpected section");
  return e.sections[s.link];
}

// The dynamic loader finds a section by its address; make sure the bytes it
// maps there are the ones this tool patches.
void CheckLoadedFromItsBytes(const Elf& e, const Section& s) {
  // The first PT_LOAD segment whose file-backed part holds the section's whole address range
  // decides: with vaddr 0x1000 and offset 0x800, a section at address 0x1200 must sit at file
  // offset 0xA00.
  for (const Segment& seg : e.segments) {
    if (seg.type != kPtLoad || s.addr < seg.vaddr) continue;
    uint64_t into = s.addr - seg.vaddr;
    if (into > seg.filesz || s.size > seg.filesz - into) continue;
    if (seg.offset + into == s.offset) return;
    Refuse(s.label + " is loaded from other bytes than its section header says");
  }
  Refuse(s.label + " is not in a loaded segment");
}

uint64_t SymbolCount(const Section& symtab) {
  if (symtab.entsize != kSymEntrySize || symtab.size % kSymEntrySize != 0)
    Refuse(symtab.label + " has an unexpected entry size");
  return symtab.size / kSymEntrySize;
}

uint32_t SymbolName(const Image& im, const Section& symtab, uint64_t i) {
  // st_name is at offset 0 of an Elf64_Sym and st_shndx at 6; st_shndx 0 means the symbol is
  // undefined.
  return im.U32(symtab.offset + i * kSymEntrySize);
}
uint16_t SymbolSection(const Image& im, const Section& symtab, uint64_t i) {
  return im.U16(symtab.offset + i * kSymEntrySize + 6);
}

bool IsStringTag(uint64_t tag) {
  // Dynamic tags whose value is an offset into the dynamic string table.
  return tag == kDtNeeded || tag == kDtSoname || tag == kDtRpath || tag == kDtRunpath ||
         tag == kDtAuxiliary || tag == kDtFilter;
}

struct DynamicEntry {
  uint64_t tag;
  uint64_t value;
};

std::vector<DynamicEntry> ReadDynamic(const Image& im, const Section& dynamic) {
  if (dynamic.entsize != kDynEntrySize || dynamic.size % kDynEntrySize != 0)
    Refuse(dynamic.label + " has an unexpected entry size");
  std::vector<DynamicEntry> entries;
  for (uint64_t at = dynamic.offset; at < dynamic.offset + dynamic.size; at += kDynEntrySize) {
    DynamicEntry d{im.U64(at), im.U64(at + 8)};
    // DT_NULL ends the list; anything after it is not read.
    if (d.tag == kDtNull) break;
    entries.push_back(d);
  }
  return entries;
}

// One place that names a string of a string table.
struct StringUse {
  uint64_t offset;
  uint32_t section;  // the section holding the reference
  uint64_t entry;    // symbol index, or kNotASymbol
};
// Marks a use that does not come from a symbol table, so RenameIn's skip for the renamed symbols
// never applies to it.
constexpr uint64_t kNotASymbol = ~uint64_t{0};

void CheckInSection(const Section& s, uint64_t at, uint64_t n) {
  // Same wrap-free bounds test as Image::Check, but against the section's own range.
  if (at < s.offset || at > s.offset + s.size || n > s.offset + s.size - at)
    Refuse(s.label + " has an entry outside the section");
}

// Every reference into `strtab` the file holds. A section that links to it
// but whose references this tool does not know makes renaming unsafe.
std::vector<StringUse> StringUses(const Image& im, const Elf& e, const Section& strtab) {
  std::vector<StringUse> uses;
  for (const Section& s : e.sections) {
    // Only sections whose sh_link points at this string table can name its strings.
    if (s.link != strtab.index || s.type == kShtNobits) continue;
    switch (s.type) {
      case kShtSymtab:
      case kShtDynsym: {
        uint64_t n = SymbolCount(s);
        for (uint64_t i = 0; i < n; ++i) uses.push_back({SymbolName(im, s, i), s.index, i});
        break;
      }
      case kShtDynamic:
        for (const DynamicEntry& d : ReadDynamic(im, s))
          if (IsStringTag(d.tag)) uses.push_back({d.value, s.index, kNotASymbol});
        break;
      case kShtGnuVerneed: {
        uint64_t at = s.offset;
        // sh_info gives the number of Verneed records; vn_cnt is at 2, vn_file (a name) at 4,
        // vn_aux at 8 and vn_next at 12, each relative to the current record; a Vernaux has
        // vna_name at 8 and vna_next at 12.
        for (uint32_t n = 0; n < s.info; ++n) {
          CheckInSection(s, at, 16);
          uint16_t count = im.U16(at + 2);
          uses.push_back({im.U32(at + 4), s.index, kNotASymbol});
          uint64_t aux = at + im.U32(at + 8);
          for (uint16_t k = 0; k < count; ++k) {
            CheckInSection(s, aux, 16);
            uses.push_back({im.U32(aux + 8), s.index, kNotASymbol});
            aux += im.U32(aux + 12);
          }
          at += im.U32(at + 12);
        }
        break;
      }
      case kShtGnuVerdef: {
        uint64_t at = s.offset;
        // A Verdef record is 20 bytes, with vd_cnt at 6, vd_aux at 12 and vd_next at 16; a Verdaux
        // has vda_name at 0 and vda_next at 4.
        for (uint32_t n = 0; n < s.info; ++n) {
          CheckInSection(s, at, 20);
          uint16_t count = im.U16(at + 6);
          uint64_t aux = at + im.U32(at + 12);
          for (uint16_t k = 0; k < count; ++k) {
            CheckInSection(s, aux, 8);
            uses.push_back({im.U32(aux), s.index, kNotASymbol});
            aux += im.U32(aux + 4);
          }
          at += im.U32(at + 16);
        }
        break;
      }
      default:
        Refuse(s.label + " refers to " + strtab.label + " in a way this tool does not know");
    }
  }
  // When the table is also the section name table, every section header's name counts as a use
  // too.
  if (e.shstrndx == strtab.index)
    for (const Section& s : e.sections) uses.push_back({s.name, 0, kNotASymbol});
  return uses;
}

void CheckRename(const Rename& r) {
  // The names must have equal lengths because they are overwritten in place, and nothing in the
  // file moves.
  if (r.from.empty() || r.from.size() != r.to.size())
    Refuse("'" + r.from + "' and '" + r.to + "' are not names of the same length");
  if (r.from == r.to) Refuse("'" + r.from + "' would be renamed to itself");
  if (r.from.find('\0') != std::string::npos || r.to.find('\0') != std::string::npos)
    Refuse("a name holds a NUL byte");
}

// Renames the symbols of `symtab` named r.from. Returns false when r.to is
// there and r.from is not: renamed before.
bool RenameIn(Image& im, const Elf& e, const Section& symtab, const Rename& r, bool exported) {
  const Section& strtab = Linked(e, symtab, kShtStrtab);
  uint64_t n = SymbolCount(symtab);
  std::vector<uint64_t> from, to;
  // Starts at 1 because symbol 0 is the null symbol.
  for (uint64_t i = 1; i < n; ++i) {
    std::string name = StringAt(im, strtab, SymbolName(im, symtab, i));
    if (name == r.from) from.push_back(i);
    if (name == r.to) to.push_back(i);
  }
  // If only r.to is present, an earlier run made this rename, and returning false keeps a rerun
  // from changing anything; if neither is present, it refuses.
  if (from.empty()) {
    if (to.empty()) Refuse("no symbol '" + r.from + "' in " + symtab.label);
    return false;
  }
  if (!to.empty()) Refuse("both '" + r.from + "' and '" + r.to + "' are in " + symtab.label);
  // In the dynamic table the name must be one defined symbol; the static table may hold it several
  // times, or undefined.
  if (exported) {
    if (from.size() != 1) Refuse("'" + r.from + "' is in " + symtab.label + " more than once");
    if (SymbolSection(im, symtab, from[0]) == 0)
      Refuse("'" + r.from + "' is not defined in this library");
  }

  // Several symbols may share one name offset, so the set patches each string once; changed holds
  // the positions where the names differ, e.g. {0} for "_GSL_AddGob" to "@GSL_AddGob".
  std::set<uint64_t> offsets;
  for (uint64_t i : from) offsets.insert(SymbolName(im, symtab, i));
  std::vector<uint64_t> changed;  // positions within the name
  for (size_t k = 0; k < r.from.size(); ++k)
    if (r.from[k] != r.to[k]) changed.push_back(k);

  // Linkers share the tail of a string between names ("GSL_AddGob" inside
  // "_GSL_AddGob"). No other name may see a byte this rename changes.
  std::set<uint64_t> renamed(from.begin(), from.end());
  // Each other use covers the bytes from its offset to its NUL. For "_GSL_AddGob" at 100, changing
  // position 0 touches byte 100; a use at 101 covering 101 to 110 passes, but a change at position
  // 5 would touch byte 105 inside it and is refused.
  for (const StringUse& use : StringUses(im, e, strtab)) {
    if (use.section == symtab.index && renamed.count(use.entry)) continue;
    uint64_t end = use.offset + StringAt(im, strtab, use.offset).size();
    for (uint64_t off : offsets)
      for (uint64_t k : changed)
        if (off + k >= use.offset && off + k < end)
          Refuse("renaming '" + r.from + "' would also change the name '" +
                 StringAt(im, strtab, use.offset) + "' that shares its bytes in " + strtab.label);
  }
  // Only the bytes that differ are written.
  for (uint64_t off : offsets)
    for (uint64_t k : changed) im.PutByte(strtab.offset + off + k, static_cast<uint8_t>(r.to[k]));
  return true;
}

// The SysV hash table: nbucket, nchain, buckets, chains.
struct HashTable {
  // Symbols reachable from some bucket; symbol 0 is never listed.
  uint32_t nbucket = 0;
  std::vector<uint32_t> members;  // symbol indices in the table, ascending
};

// Reads the table and checks that every symbol in it is found under its
// current name.
HashTable ReadHash(const Image& im, const Section& hash, const Section& dynsym,
                   const Section& dynstr) {
  // Four-byte words: nbucket, nchain, the buckets, then the chains, so nbucket 3 and nchain 10
  // must fill exactly 60 bytes.
  if (hash.entsize != 4 || hash.size < 8) Refuse(hash.label + " has an unexpected layout");
  HashTable t;
  t.nbucket = im.U32(hash.offset);
  uint32_t nchain = im.U32(hash.offset + 4);
  if (t.nbucket == 0 || (uint64_t{2} + t.nbucket + nchain) * 4 != hash.size)
    Refuse(hash.label + " has an unexpected size");
  if (nchain != SymbolCount(dynsym)) Refuse(hash.label + " does not cover " + dynsym.label);
  uint64_t buckets = hash.offset + 8;
  uint64_t chains = buckets + uint64_t{t.nbucket} * 4;
  std::vector<bool> seen(nchain, false);
  for (uint32_t b = 0; b < t.nbucket; ++b) {
    // Walks each bucket's chain to index 0; seen refuses a cycle or a symbol in two chains, and
    // each symbol must hash to the bucket it is in.
    for (uint32_t i = im.U32(buckets + uint64_t{b} * 4); i != 0; i = im.U32(chains + uint64_t{i} * 4)) {
      if (i >= nchain || seen[i]) Refuse(hash.label + " has a broken chain");
      seen[i] = true;
      if (ElfHash(StringAt(im, dynstr, SymbolName(im, dynsym, i))) % t.nbucket != b)
        Refuse(hash.label + " does not match the names of " + dynsym.label);
    }
  }
  for (uint32_t i = 1; i < nchain; ++i)
    if (seen[i]) t.members.push_back(i);
  return t;
}

void RebuildHash(Image& im, const HashTable& t, const Section& hash, const Section& dynsym,
                 const Section& dynstr) {
  uint64_t nchain = SymbolCount(dynsym);
  uint64_t buckets = hash.offset + 8;
  uint64_t chains = buckets + uint64_t{t.nbucket} * 4;
  // Clears every bucket and chain, then pushes each member onto the head of its bucket under its
  // current name, so the same symbols stay in the table.
  for (uint64_t b = 0; b < t.nbucket; ++b) im.Put32(buckets + b * 4, 0);
  for (uint64_t i = 0; i < nchain; ++i) im.Put32(chains + i * 4, 0);
  for (uint32_t i : t.members) {
    uint64_t slot = buckets + uint64_t{ElfHash(StringAt(im, dynstr, SymbolName(im, dynsym, i))) % t.nbucket} * 4;
    im.Put32(chains + uint64_t{i} * 4, im.U32(slot));
    im.Put32(slot, i);
  }
}

}  // namespace

// The SysV ELF hash: shift in four bits and add each byte, fold the top nibble into bits 4 to 7,
// then clear it; "a" gives 0x61 and "ab" gives 0x672.
uint32_t ElfHash(const std::string& name) {
  uint32_t h = 0;
  for (unsigned char c : name) {
    h = (h << 4) + c;
    uint32_t g = h & 0xf0000000u;
    if (g) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

int RenameSymbols(std::vector<uint8_t>& bytes, const std::vector<Rename>& renames) {
  Image im(bytes);
  Elf e = Parse(im);

  // A GNU hash table is refused outright; only a SysV table is rebuilt here.
  if (FindUnique(e, kShtGnuHash, "GNU hash table"))
    Refuse("has a GNU hash table, which cannot be rebuilt in place (link with -Wl,--hash-style=sysv)");
  const Section* dynsym = FindUnique(e, kShtDynsym, "dynamic symbol table");
  if (!dynsym) Refuse("no dynamic symbol table");
  const Section* hash = FindUnique(e, kShtHash, "SysV hash table");
  if (!hash) Refuse("no SysV hash table (link with -Wl,--hash-style=sysv)");
  const Section* dynamic = FindUnique(e, kShtDynamic, "dynamic section");
  if (!dynamic) Refuse("no dynamic section");
  const Section& dynstr = Linked(e, *dynsym, kShtStrtab);
  if (&Linked(e, *hash, kShtDynsym) != dynsym || &Linked(e, *dynamic, kShtStrtab) != &dynstr)
    Refuse("the dynamic sections do not link to each other as expected");

  std::optional<uint64_t> dt_hash, dt_strtab, dt_symtab, dt_strsz;
  for (const DynamicEntry& d : ReadDynamic(im, *dynamic)) {
    if (d.tag == kDtGnuHash) Refuse("has a GNU hash table entry in its dynamic section");
    if (d.tag == kDtHash) dt_hash = d.value;
    if (d.tag == kDtStrtab) dt_strtab = d.value;
    if (d.tag == kDtSymtab) dt_symtab = d.value;
    if (d.tag == kDtStrsz) dt_strsz = d.value;
  }
  // An absent tag leaves its optional empty, which compares unequal and refuses.
  if (dt_hash != hash->addr || dt_strtab != dynstr.addr || dt_symtab != dynsym->addr ||
      dt_strsz != dynstr.size)
    Refuse("the dynamic section does not point at the dynamic symbol, string and hash tables");
  // The loader finds these tables by address, so the bytes patched must be the bytes mapped there.
  for (const Section* s : {dynsym, &dynstr, hash}) CheckLoadedFromItsBytes(e, *s);

  // Read before any rename, since ReadHash checks each symbol's bucket against its name and the
  // old names stop matching once bytes change.
  HashTable table = ReadHash(im, *hash, *dynsym, dynstr);
  const Section* symtab = FindUnique(e, kShtSymtab, "static symbol table");

  int renamed = 0;
  for (const Rename& r : renames) {
    CheckRename(r);
    if (RenameIn(im, e, *dynsym, r, /*exported=*/true)) ++renamed;
    // The static table is renamed too, but only dynamic renames are counted; a name missing from
    // both tables there still refuses.
    if (symtab) RenameIn(im, e, *symtab, r, /*exported=*/false);
  }
  // When every rename was already done, the hash table is left as it is and main writes nothing.
  if (renamed == 0) return 0;

  RebuildHash(im, table, *hash, *dynsym, dynstr);
  // Reading the table again checks that each member hashes to its bucket under its new name and
  // that no symbol was gained or lost.
  if (ReadHash(im, *hash, *dynsym, dynstr).members != table.members)
    Refuse("the rebuilt hash table does not hold the same symbols");
  return renamed;
}

}  // namespace kestav::export_names

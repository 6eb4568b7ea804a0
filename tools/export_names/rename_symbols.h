// Renaming of exported symbols in a linked shared library, in place.
//
// Some names callers look our functions up by contain '@', which every ELF
// linker reads as a symbol-version marker. Such a function is linked under a
// placeholder name of the same length, and this step rewrites the name's
// bytes afterwards: in .dynstr, in .strtab (so that nm agrees), and it
// rebuilds the SysV .hash table the dynamic loader looks names up with. The
// symbol table's order is never touched, so relocations and .gnu.version
// stay valid. A library with a GNU hash table is refused: that table's
// layout depends on the names' hashes and cannot be rebuilt in place.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestav::export_names {

struct Rename {
  std::string from;
  std::string to;  // as long as `from`
};

// Anything the tool does not understand, or may not change safely.
class Refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Renames in `image`, the bytes of an ELF64 little-endian shared library,
// the defined dynamic symbol named `from` to `to` for each pair, and the
// static symbols of that name. A pair whose `to` is already there and whose
// `from` is gone counts as done, so running the step twice changes nothing.
// Returns the number of pairs renamed now. Throws Refusal, with `image`
// possibly half changed, for anything unexpected.
int RenameSymbols(std::vector<uint8_t>& image, const std::vector<Rename>& renames);

// The SysV ELF hash of a symbol name.
uint32_t ElfHash(const std::string& name);

}  // namespace kestav::export_names

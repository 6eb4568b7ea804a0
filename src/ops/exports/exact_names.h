// Definition of a table row's exact exported name.
//
// On ELF systems the exact name is an alias of the C function, linked as "_" + Function +
// decoration. A linker reads '@' as a version marker, so rows with prefix
// "@" link under that placeholder of the same length, and the export_names
// tool writes the '@' into the built library.
#pragma once

#ifdef _WIN32
// The module definition file made from the table gives the DLL its names.
#define KESTAV_DEFINE_EXACT_NAME(function, prefix, decoration)
#else
#define KESTAV_DEFINE_EXACT_NAME(function, prefix, decoration)                 \
  extern "C" __attribute__((visibility("default"))) decltype(function)         \
      kestav_exact_##function __asm__("_" #function decoration)                \
      __attribute__((alias(#function)));
#endif

// The exact name as callers spell it, e.g. "@GSL_Split_List$qpct1".
#define KESTAV_EXACT_NAME(function, prefix, decoration) prefix #function decoration

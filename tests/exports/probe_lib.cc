#include "probe_lib.h"

#include <string>

#include "ops/exports/exact_names.h"

// A C++ function of default visibility that uses the C++ runtime: neither it
// nor anything of the runtime may reach the dynamic symbol table.
PROBE_API std::string ProbeVisibleButNotExported(const char* a) { return std::string(a) + "!"; }

extern "C" {
int GSL_Probe(const char* a) { return a ? 10 : 0; }
int GSL_Lay2Mis(const char* a, const char* b, const char* c) { return a && b && c ? 11 : 0; }
int GSL_Merge_Gobs(const char* a, const char* b, const char* c) { return a && b && c ? 12 : 0; }
int GSL_Split_List(const char* a, const char* b) { return a && b ? 13 : 0; }
}

#define KESTAV_EXPORT KESTAV_DEFINE_EXACT_NAME
#include "probe_table.h"

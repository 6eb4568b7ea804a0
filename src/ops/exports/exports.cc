// The exported C functions: each checks its arguments, runs the operation
// and turns its Status into the integer callers expect. No exception leaves
// a function of this file.
#include "kestav.h"

#include <string>

#include "container/empty_gob.h"
#include "container/entry_insert.h"
#include "container/entry_read.h"
#include "container/entry_remove.h"
#include "ops/exports/exact_names.h"
#include "ops/platform/status.h"

namespace {

template <typename>
using CString = const char*;

// Runs the operation and gives 1 for success, 0 for failure. A NULL argument
// and an exception (out of memory) give 0 too.
template <typename... Strings>
int Run(kestav::Status (*operation)(const Strings&...), CString<Strings>... args) noexcept {
  if (((args == nullptr) || ...)) return 0;
  try {
    return operation(std::string(args)...).ok() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace

extern "C" {

int GSL_GetGob(const char* gob_name, const char* library, const char* gob_file) {
  return Run(kestav::GetGob, gob_name, library, gob_file);
}

int GSL_AddGob(const char* gob_file, const char* library) {
  return Run(kestav::AddGob, gob_file, library);
}

int GSL_RemGob(const char* gob_name, const char* library) {
  return Run(kestav::RemGob, gob_name, library);
}

int GSL_Create_Empty_Gob(const char* gob_name, const char* gob_file) {
  return Run(kestav::CreateEmptyGob, gob_name, gob_file);
}

}  // extern "C"

#define KESTAV_EXPORT KESTAV_DEFINE_EXACT_NAME
#include "ops/exports/export_table.h"

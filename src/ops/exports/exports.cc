// The exported C functions: each checks its arguments, runs the operation
// and turns its Status into the integer callers expect, keeping the reason
// of a failure for kestav_last_error. No exception leaves a function of this
// file.
#include "kestav.h"

#include <exception>
#include <new>
#include <string>

#include "container/empty_gob.h"
#include "container/entry_insert.h"
#include "container/entry_read.h"
#include "container/entry_remove.h"
#include "geo/gob_to_layout.h"
#include "geo/layout_to_gob.h"
#include "mission/mission_writer.h"
#include "ops/batch.h"
#include "ops/exports/exact_names.h"
#include "ops/pipelines.h"
#include "platform/status.h"
#include "platform/floating_point_state.h"

namespace {

template <typename>
using CString = const char*;

// The reason of the calling thread's last failed operation. `shown` is what
// kestav_last_error returns: text, a fixed text when even that could not be
// stored, or nullptr after a success. Each thread has its own, so a caller
// never reads the reason of another thread's call.
struct LastError {
  std::string text;
  const char* shown = nullptr;
};
thread_local LastError t_last_error;

void Succeeded() noexcept { t_last_error.shown = nullptr; }

template <typename Describe>
void Failed(Describe describe) noexcept {
  try {
    t_last_error.text = describe();
    t_last_error.shown = t_last_error.text.c_str();
  } catch (...) {
    t_last_error.shown = "out of memory";
  }
}

void Remember(const kestav::Status& status) noexcept {
  if (status.ok()) {
    Succeeded();
  } else {
    Failed([&] { return status.Describe(); });
  }
}

// The failure of an exception that escaped an operation.
void RememberException() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    Failed([] { return std::string("out of memory"); });
  } catch (const std::exception& e) {
    Failed([&] { return std::string(e.what()); });
  } catch (...) {
    Failed([] { return std::string("unexpected failure"); });
  }
}

// False, with the reason kept, when one of the arguments is NULL.
template <typename... Args>
bool NoneNull(Args... args) noexcept {
  int position = 0, first_null = 0;
  ((++position, first_null = first_null == 0 && args == nullptr ? position : first_null), ...);
  if (first_null == 0) return true;
  Failed([&] { return "argument " + std::to_string(first_null) + " is NULL"; });
  return false;
}

// Runs the operation and gives 1 for success, 0 for failure. A NULL argument
// and an exception (out of memory) give 0 too.
template <typename... Strings>
int Run(kestav::Status (*operation)(const Strings&...), CString<Strings>... args) noexcept {
  if (!NoneNull(args...)) return 0;
  try {
    const kestav::Status status = operation(std::string(args)...);
    Remember(status);
    return status.ok() ? 1 : 0;
  } catch (...) {
    RememberException();
    return 0;
  }
}

// Texts written into a mission may be NULL: they are then empty.
const char* TextOrEmpty(const char* text) { return text ? text : ""; }

// Merge and split return the source's entry count, whatever happened; the
// first failure met is kept all the same.
template <typename Batch>
int Count(Batch batch, const char* source, const char* target) noexcept {
  if (!NoneNull(source, target)) return 0;
  try {
    const kestav::BatchReport report = batch(source, target, {});
    Remember(report.status);
    return report.count;
  } catch (...) {
    RememberException();
    return 0;
  }
}

}  // namespace

// Every export holds a FloatingPointScope in its own body: whatever the
// caller's control word and MXCSR, no step traps, and the caller gets its
// own state back.
extern "C" {

int GSL_GetGob(const char* gob_name, const char* library, const char* gob_file) {
  kestav::FloatingPointScope fp;  // the caller's state comes back on return
  return Run(kestav::GetGob, gob_name, library, gob_file);
}

int GSL_AddGob(const char* gob_file, const char* library) {
  kestav::FloatingPointScope fp;  // the caller's state comes back on return
  return Run(kestav::AddGob, gob_file, library);
}

int GSL_RemGob(const char* gob_name, const char* library) {
  kestav::FloatingPointScope fp;  // the caller's state comes back on return
  return Run(kestav::RemGob, gob_name, library);
}

int GSL_Create_Empty_Gob(const char* gob_name, const char* gob_file) {
  kestav::FloatingPointScope fp;  // the caller's state comes back on return
  return Run(kestav::CreateEmptyGob, gob_name, gob_file);
}

int GSL_Gob2Lay(const char* gob_file, const char* layout_file) {
  kestav::FloatingPointScope fp;  // the caller's state comes back on return
  return Run(kestav::Gob2Lay, gob_file, layout_file);
}

int GSL_Lay2Gob(const char* layout_file, const char* gob_file) {
  kestav::FloatingPointScope fp;  // the caller's state comes back on return
  return Run(kestav::Lay2Gob, layout_file, gob_file);
}

int GSL_Lays2Gob(const char* layout_a, const char* layout_b, const char* gob_file) {
  kestav::FloatingPointScope fp;  // the caller's state comes back on return
  return Run(kestav::Lays2Gob, layout_a, layout_b, gob_file);
}

int GSL_Lay2Mis(const char* layout_file, const char* mission_file, const char* title) {
  kestav::FloatingPointScope fp;  // the caller's state comes back on return
  return Run(kestav::Lay2Mis, layout_file, mission_file, TextOrEmpty(title));
}

int GSL_Extract_Layout(const char* gob_name, const char* library, const char* layout_file) {
  kestav::FloatingPointScope fp;  // the caller's state comes back on return
  return Run(kestav::ExtractLayout, gob_name, library, layout_file);
}

int GSL_Extract_Mission(const char* gob_name, const char* library, const char* mission_file,
                        const char* title) {
  kestav::FloatingPointScope fp;  // the caller's state comes back on return
  return Run(kestav::ExtractMission, gob_name, library, mission_file, TextOrEmpty(title));
}

int GSL_Extract_Mission_Head(const char* gob_name, const char* library, const char* mission_file,
                             const char* title_string, const char* scenery_layer) {
  kestav::FloatingPointScope fp;  // the caller's state comes back on return
  return Run(kestav::ExtractMissionHead, gob_name, library, mission_file,
             TextOrEmpty(title_string), TextOrEmpty(scenery_layer));
}

int GSL_Insert_Layout(const char* library, const char* layout_file) {
  kestav::FloatingPointScope fp;  // the caller's state comes back on return
  return Run(kestav::InsertLayout, library, layout_file);
}

int GSL_Merge_Gobs(const char* out_gob, const char* gob_a, const char* gob_b) {
  kestav::FloatingPointScope fp;  // the caller's state comes back on return
  return Run(kestav::MergeGobs, out_gob, gob_a, gob_b);
}

int GSL_Merge_Layouts(const char* layout_a, const char* layout_b, const char* out_layout) {
  kestav::FloatingPointScope fp;  // the caller's state comes back on return
  return Run(kestav::MergeLayouts, layout_a, layout_b, out_layout);
}

int GSL_Merge(const char* source_library, const char* target_library) {
  kestav::FloatingPointScope fp;  // the caller's state comes back on return
  return Count(kestav::Merge, source_library, target_library);
}

int GSL_Split(const char* source_library, const char* target_library) {
  kestav::FloatingPointScope fp;  // the caller's state comes back on return
  return Count(kestav::Split, source_library, target_library);
}

int GSL_Split_List(const char* list_file, const char* library) {
  kestav::FloatingPointScope fp;  // the caller's state comes back on return
  Run(kestav::SplitList, list_file, library);
  return 0;  // always, whatever was removed
}

int GSL_Extract_List(const char* list_file, const char* library, const char* out_library) {
  kestav::FloatingPointScope fp;  // the caller's state comes back on return
  return Run(kestav::ExtractList, list_file, library, out_library);
}

const char* kestav_last_error(void) { return t_last_error.shown; }

}  // extern "C"

#define KESTAV_EXPORT KESTAV_DEFINE_EXACT_NAME
#include "ops/exports/export_table.h"

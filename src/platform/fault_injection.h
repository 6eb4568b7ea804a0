// A test hook in the operating-system layer: the N-th call of one kind fails
// with a chosen errno, as a failing disk or a full one would make it fail.
//
// Both halves of the layer (posix/, windows/) ask FaultFor() at the top of
// every call that changes a file, so a test faults exactly the calls a real
// run makes, along the same paths (the kernel copy included). Unarmed, the
// hook costs one atomic load per call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os.h"

namespace kestav::os {

enum class Call {
  kOpenForWriting,  // creating or truncating a file, the scratch lock file included
  kWrite,
  kKernelCopy,      // copy_file_range
  kSync,            // fsync of a file
  kRename,
  kLink,
  kCloseWritten,    // close of a file opened for writing that was written to
  kUnlink,
};
inline constexpr Call kAllCalls[] = {Call::kOpenForWriting, Call::kWrite,  Call::kKernelCopy,
                                     Call::kSync,           Call::kRename, Call::kLink,
                                     Call::kCloseWritten,   Call::kUnlink};
const char* CallName(Call call);

struct FaultPlan {
  Call call = Call::kWrite;
  uint64_t nth = 1;         // the first call after arming is call 1; 0 fails none
  int error = 0;            // the errno the call fails with
  bool persistent = false;  // every later call of the kind fails too, as on a full disk
  // Instead of failing the call, the process ends before it is made, as a
  // kill or a power cut between two calls would end it (exit status
  // kExitedAtCall). With any_call, `call` is ignored and the calls of every
  // kind are counted together.
  bool exit_process = false;
  bool any_call = false;
};
inline constexpr int kExitedAtCall = 77;

// Arms the hook (replacing an armed plan) and starts counting calls anew.
void ArmFault(const FaultPlan& plan);
void DisarmFault();
// Calls of a kind made since ArmFault, faulted ones included.
uint64_t CallsSinceArmed(Call call);
// The files of the faulted calls (a rename's source, a link's new name, the
// file a handle was opened on), in order.
std::vector<std::string> FaultedPaths();

// For the two halves of the layer: each counts the call and returns the
// errno it is to fail with, or 0.
// A call on a path: open, unlink, rename, link, the fsync of a named file.
int FaultFor(Call call, const char* path);
// A call on a handle opened for writing: write, kernel copy (its output), fsync.
int FaultForHandle(Call call, Handle handle);
// A handle just opened for writing; its close counts as kCloseWritten once
// it has been written to.
void NoteOpenedForWriting(Handle handle, const char* path);
// For Close(): the errno the close of `handle` is to report, or 0. The handle
// is closed all the same, as close() releases a descriptor that fails.
int FaultForClose(Handle handle);

}  // namespace kestav::os

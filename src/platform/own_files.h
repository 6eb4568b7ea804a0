// Files that are this process's own work in progress: the scratch files made
// while it holds the scratch lock, and the temporary file of a replacement.
// A program that installs the interrupt handler removes them when it is
// stopped by SIGINT, SIGTERM or SIGHUP, then ends as the signal would have
// ended it. The kernel releases the scratch lock as the process ends.
#pragma once

#include <string>

namespace kestav::fs {

// Remembers `path`; returns a handle for ForgetOwnFile, or -1 when every slot
// is taken (the file is then not removed on interruption).
int RememberOwnFile(const std::string& path);
void ForgetOwnFile(int handle);

// Installs the handlers; called once by a program at its start.
void RemoveOwnFilesOnInterrupt();

}  // namespace kestav::fs

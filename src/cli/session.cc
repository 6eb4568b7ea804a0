#include "cli/session.h"

#include <cstdio>

#include "cli/standard_output.h"
#include "container/scratch_files.h"
#include "platform/backup.h"
#include "platform/display_text.h"
#include "platform/file_system.h"
#include "platform/library_lock.h"
#include "platform/os.h"
#include "platform/scratch_area.h"

namespace kestav::cli {

namespace {

// A batch that ends sooner than this shows no bar at all.
constexpr auto kBarDelay = std::chrono::milliseconds(300);
constexpr auto kBarInterval = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;

// "FILE:LINE", or FILE alone for line 0 (the file as a whole).
std::string FileAndLine(const std::string& file, int line) {
  return Shortened(file) + (line > 0 ? ":" + std::to_string(line) : "");
}

std::string WithoutSeparator(std::string path) {
  while (path.size() > 1 && os::IsSeparator(path.back())) path.pop_back();
  return path;
}

// A file named in a failure; the scratch directory with the variable that
// chose it ("TEMP folder /x"), which the user may not know gsltool reads.
std::string ShownFile(const std::string& file) {
  const std::string variable = file.empty() ? "" : fs::ScratchDirectorySource();
  std::string dir;
  if (variable.empty() || !fs::ScratchDirectory(&dir).ok() ||
      WithoutSeparator(dir) != WithoutSeparator(file)) {
    return Shortened(file);
  }
  return variable + " folder " + Shortened(file);
}

}  // namespace

int Session::Fail(const Status& status) const {
  // Only the names in a reason are echoes; other details are sentences.
  const bool names_a_gob =
      status.fault() == Fault::kGobNotFound || status.fault() == Fault::kGobPresent;
  Status shown(status.fault(), ShownFile(status.file()), status.error_number(),
               names_a_gob ? QuotedName(Shortened(status.detail())) : status.detail());
  std::fprintf(stderr, "gsltool: %s: %s\n", verb_.c_str(), shown.Describe().c_str());
  return kExitFailed;
}

int Session::Fail(const std::string& file, const std::string& reason) const {
  std::fprintf(stderr, "gsltool: %s: %s%s%s\n", verb_.c_str(), Shortened(file).c_str(),
               file.empty() ? "" : ": ", reason.c_str());
  return kExitFailed;
}

int Session::FailAt(const std::string& file, int line, const std::string& text) const {
  std::fprintf(stderr, "gsltool: %s: %s: %s\n", verb_.c_str(), FileAndLine(file, line).c_str(),
               text.c_str());
  return kExitFailed;
}

void Session::WarnAt(const std::string& file, int line, const std::string& text) const {
  std::fprintf(stderr, "gsltool: %s: %s: warning: %s\n", verb_.c_str(),
               FileAndLine(file, line).c_str(), text.c_str());
}

void Session::Report(const std::string& line) const {
  if (!quiet_) Print(line + "\n");
}

void Session::Notice(const std::string& file, const std::string& text) const {
  if (quiet_) return;
  std::fprintf(stderr, "gsltool: %s: %s: %s\n", verb_.c_str(), Shortened(file).c_str(),
               text.c_str());
}

int Session::Changing(const std::string& library, bool backup,
                      const std::function<int(const TakeLock& lock)>& edit) const {
  // The library is locked from the verb's call, after its argument checks,
  // until the new one is in place.
  fs::LibraryLock lock;
  const TakeLock take = [&] { return lock.AcquireLooked(library, LockWait()); };
  if (!backup) return edit(take);
  fs::BackupScope scope;
  const int result = edit(take);
  if (!scope.kept().empty()) {
    // The name beside the library as the user spelled it, unless a link led
    // elsewhere.
    const std::string& kept = scope.kept().front();
    const std::string shown = fs::SameFile(library + ".bak", kept) ? library + ".bak" : kept;
    Report("previous " + Shortened(library) + " kept as " + Shortened(shown));
  }
  return result;
}

BatchProgress Session::Progress() {
  if (quiet_ || !os::StandardErrorIsTerminal()) return {};
  started_ = std::chrono::steady_clock::now();
  return [this](int64_t done, int64_t total) { DrawBar(done, total); };
}

void Session::DrawBar(int64_t done, int64_t total) {
  if (total <= 0) return;
  auto now = std::chrono::steady_clock::now();
  if (now - started_ < kBarDelay) return;
  if (bar_shown_ && done < total && now - last_drawn_ < kBarInterval) return;
  last_drawn_ = now;
  bar_shown_ = true;
  int filled = static_cast<int>(done * kBarWidth / total);
  std::string bar(static_cast<size_t>(filled), '#');
  bar.resize(kBarWidth, '.');
  std::fprintf(stderr, "\r%s [%s] %lld/%lld", verb_.c_str(), bar.c_str(),
               static_cast<long long>(done), static_cast<long long>(total));
  std::fflush(stderr);
}

void Session::EndProgress() {
  if (!bar_shown_) return;
  std::fputs("\r\033[K", stderr);  // back to the start of the line, and clear it
  std::fflush(stderr);
  bar_shown_ = false;
}

}  // namespace kestav::cli

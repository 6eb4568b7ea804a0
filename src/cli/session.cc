#include "cli/session.h"

#include <unistd.h>

#include <cstdio>

namespace kestav::cli {

namespace {

// A batch that ends sooner than this shows no bar at all.
constexpr auto kBarDelay = std::chrono::milliseconds(300);
constexpr auto kBarInterval = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;

}  // namespace

int Session::Fail(const Status& status) const {
  std::fprintf(stderr, "gsltool: %s: %s\n", verb_.c_str(), status.Describe().c_str());
  return kExitFailed;
}

int Session::Fail(const std::string& file, const std::string& reason) const {
  std::fprintf(stderr, "gsltool: %s: %s%s%s\n", verb_.c_str(), file.c_str(),
               file.empty() ? "" : ": ", reason.c_str());
  return kExitFailed;
}

void Session::Report(const std::string& line) const {
  if (!quiet_) std::printf("%s\n", line.c_str());
}

BatchProgress Session::Progress() {
  if (quiet_ || !::isatty(STDERR_FILENO)) return {};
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

/*
 * Draws one progress line and rewrites it in place from the stage text, the count and the elapsed
 * time. stage() sets text and total under the mutex and forces a draw; advance() counts without
 * the lock and draws only when the interval has passed. draw() and clearLine() need a non-null
 * stream and a caller that holds the mutex. open_ records that a line is showing, which finish()
 * must end.
 */
#include "cli/terminal_progress.hpp"

#include <cstdio>

#include "records/input_file.hpp"

namespace velk::cli {

namespace {
constexpr auto kRedraw =
    std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::milliseconds(100)).count();
}  // namespace

void TerminalProgress::stage(const std::string& what, long total) {
  if (!out_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // A stage names files: nothing in it may act on the terminal.
  stage_ = records::printable(what);
  total_ = total;
  done_.store(0);
  draw(true);
}

void TerminalProgress::advance() {
  if (!out_) return;
  done_.fetch_add(1, std::memory_order_relaxed);
  if (sinceStart() - lastDraw_.load(std::memory_order_relaxed) < kRedraw) return;
  // A thread that finds the mutex taken skips the drawing but not its count, so workers do not
  // queue here.
  std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
  if (lock.owns_lock()) draw(false);
}

void TerminalProgress::finish() {
  if (!out_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return;
  *out_ << '\n' << std::flush;
  open_ = false;
}

void TerminalProgress::clearLine() { *out_ << "\r\033[K" << std::flush; }

void TerminalProgress::draw(bool force) {
  const Ticks now = sinceStart();
  // Tested again under the lock, since another thread may have drawn after advance() looked.
  if (!force && now - lastDraw_.load(std::memory_order_relaxed) < kRedraw) return;
  lastDraw_.store(now, std::memory_order_relaxed);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::duration(now)).count();
  char line[256];
  if (total_ > 0) {
    std::snprintf(line, sizeof line, "\r\033[Kvelk %8.1f s  %s  %ld/%ld", seconds, stage_.c_str(),
                  done_.load(std::memory_order_relaxed), total_);
  } else {
    std::snprintf(line, sizeof line, "\r\033[Kvelk %8.1f s  %s", seconds, stage_.c_str());
  }
  *out_ << line << std::flush;
  open_ = true;
}

}  // namespace velk::cli

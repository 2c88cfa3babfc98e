/*
 * Draws one status line over itself on the stream given at construction, and does nothing when
 * that stream is null. stage() and finish() wait for the mutex, while advance() counts with an
 * atomic add and skips the redraw when another thread holds it.
 */
#include "driver/progress.hpp"

#include <cstdio>

namespace velk::driver {

void Progress::stage(const std::string& what, long total) {
  if (!out_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  stage_ = what;
  total_ = total;
  done_.store(0);
  draw(true);
}

void Progress::advance() {
  if (!out_) return;
  done_.fetch_add(1, std::memory_order_relaxed);
  const auto now = std::chrono::steady_clock::now();
  if (now - lastDraw_ < std::chrono::milliseconds(100)) return;
  std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
  if (lock.owns_lock()) draw(false);
}

void Progress::finish() {
  if (!out_ || !open_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  *out_ << '\n' << std::flush;
  open_ = false;
}

void Progress::draw(bool force) {
  const auto now = std::chrono::steady_clock::now();
  if (!force && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  char line[256];
  if (total_ > 0) {
    // The carriage return and ESC[K clear the old line first, so a shorter text leaves no tail;
    // snprintf cuts the whole at 255 characters.
    std::snprintf(line, sizeof line, "\r\033[Kvelk %8.1f s  %s  %ld/%ld", seconds, stage_.c_str(),
                  done_.load(std::memory_order_relaxed), total_);
  } else {
    std::snprintf(line, sizeof line, "\r\033[Kvelk %8.1f s  %s", seconds, stage_.c_str());
  }
  *out_ << line << std::flush;
  open_ = true;
}

}  // namespace velk::driver

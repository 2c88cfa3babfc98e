// Progress of a long run on a terminal: the stage, the iteration, the items
// done and the elapsed time, rewritten in place on standard error. Nothing
// of it reaches standard output or the files; a line of standard output
// that goes to the same terminal is written with the progress line cleared
// first and drawn again after it, so no output line keeps a stale prefix.
#pragma once

#include <atomic>
#include <chrono>
#include <limits>
#include <mutex>
#include <ostream>
#include <string>

#include "core/progress.hpp"

namespace velk::cli {

class TerminalProgress : public core::Progress {
 public:
  // out: the terminal, or null for a silent run (standard error is not a
  // terminal).
  explicit TerminalProgress(std::ostream* out) : out_(out), start_(std::chrono::steady_clock::now()) {}
  ~TerminalProgress() override { finish(); }

  // A new stage with its number of items (0 when it has none to count).
  void stage(const std::string& what, long total = 0) override;
  // One more item done; safe from any thread, redrawn at most ten times a
  // second.
  void advance() override;
  // Ends the line, so that later messages start on a fresh one.
  void finish();

  // Runs write (which puts a line on the terminal by another stream) with
  // the progress line cleared, and draws it again after.
  template <class Write>
  void aside(Write&& write) {
    if (!out_) {
      write();
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const bool shown = open_;
    if (shown) clearLine();
    write();
    if (shown) draw(true);
  }

 private:
  using Ticks = std::chrono::steady_clock::duration::rep;
  void draw(bool force);
  void clearLine();
  Ticks sinceStart() const { return (std::chrono::steady_clock::now() - start_).count(); }

  std::ostream* out_;
  std::chrono::steady_clock::time_point start_;
  // Read by advance() on any thread without the lock, so atomic.
  std::atomic<Ticks> lastDraw_{std::numeric_limits<Ticks>::min() / 2};
  std::mutex mutex_;
  std::string stage_;
  long total_ = 0;
  std::atomic<long> done_{0};
  bool open_ = false;
};

}  // namespace velk::cli

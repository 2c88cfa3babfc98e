// Progress of a long run on a terminal: the stage, the iteration, the items
// done and the elapsed time, rewritten in place on standard error. Nothing
// of it reaches standard output or the files.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <ostream>
#include <string>

namespace velk::driver {

class Progress {
 public:
  // out: the terminal, or null for a silent run (standard error is not a
  // terminal).
  explicit Progress(std::ostream* out) : out_(out), start_(std::chrono::steady_clock::now()) {}
  ~Progress() { finish(); }

  // A new stage with its number of items (0 when it has none to count).
  void stage(const std::string& what, long total = 0);
  // One more item done; safe from any thread, redrawn at most ten times a
  // second.
  void advance();
  // Ends the line, so that later messages start on a fresh one.
  void finish();

 private:
  void draw(bool force);

  std::ostream* out_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_{};
  std::mutex mutex_;
  std::string stage_;
  long total_ = 0;
  std::atomic<long> done_{0};
  bool open_ = false;
};

}  // namespace velk::driver

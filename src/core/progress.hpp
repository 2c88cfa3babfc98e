// How a run tells a watcher how far it has come: the stage it is in and the
// items of that stage done. The core reports through this interface only;
// what shows it (the batch program's terminal line, or nothing) is the
// caller's.
#pragma once

#include <string>

namespace velk::core {

class Progress {
 public:
  virtual ~Progress() = default;
  // A new stage with its number of items (0 when it has none to count).
  virtual void stage(const std::string& what, long total) = 0;
  // One more item done; called from any thread.
  virtual void advance() = 0;
};

}  // namespace velk::core

// A child process whose clock stands still at one instant: libfaketime
// preloaded into the program itself. (The faketime command shares its start
// time through a semaphore named by its process id, which a killed test
// leaves behind for a later process of the same id to trip over.)
#pragma once

#include <filesystem>
#include <string>

namespace velk::testing {

// The libfaketime library, or empty when it is not installed.
inline std::string fakeTimeLibrary() {
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib64", "/usr/lib"}) {
    const std::filesystem::path p = std::filesystem::path(dir) / "faketime" / "libfaketime.so.1";
    if (std::filesystem::exists(p)) return p.string();
  }
  return "";
}

// What to put before a shell command so that its clock reads `when`
// ("2026-12-21 10:17:42"): "env LD_PRELOAD=... FAKETIME=... ".
inline std::string frozenClock(const std::string& when) {
  return "env LD_PRELOAD='" + fakeTimeLibrary() + "' FAKETIME='" + when + "' ";
}

}  // namespace velk::testing

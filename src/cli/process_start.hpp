// The start of a velk program, before its shared libraries start: included
// by the file with main() of each program (and by no other file).
//
// The OpenMP build of OpenBLAS sizes its thread buffers, at its start-up,
// for the OpenMP thread count it finds (OMP_NUM_THREADS, else every
// processor): on a machine of many cores under a memory limit that a
// cluster scheduler sets (ulimit -v), it then waits forever for memory
// before main() is reached. velk runs every BLAS and LAPACK call on one
// thread anyway (its own workers do the parallel work), so the program
// starts the libraries with a count of 1: an entry of .preinit_array, which
// runs before the shared libraries' initialisers, sets OMP_NUM_THREADS=1
// and keeps the user's value, which main() puts back at once and reads as
// velk's own thread count.
//
// The C library's initialiser, which runs after that entry, starts the
// environment again from the array the process was given, so a value can
// only be changed in place there. When OMP_NUM_THREADS is not set, the
// entry starts the program once more with OMP_NUM_THREADS=1 and a mark that
// says it was not set (kUnsetMark); when that is not possible the program
// goes on as it is.
//
// Below kLeastAddressSpace the libraries and one thread's BLAS buffer (128
// MB, taken at the thread's first BLAS call) do not fit, and the BLAS
// library would wait for the buffer forever: the entry ends the program
// first, with one line and the status of a run short of memory. main()
// then takes its thread's buffer at once (takeBlasBuffer), before the run's
// arrays take the room; the workers start only where the limit leaves room
// for theirs (numeric/threads.cpp).
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "numeric/threads.hpp"

namespace velk::cli {

namespace {

constexpr const char* kUnsetMark = "VELK_OMP_NUM_THREADS_UNSET";

// The address space (ulimit -v) the program needs to start.
constexpr rlim_t kLeastAddressSpace = rlim_t{512} << 20;

// Ends the program when its address-space limit is below the least it
// needs. Only system calls: the C library is not started yet.
void refuseASmallAddressSpace(char** argv) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= kLeastAddressSpace)
    return;
  const char* name = argv != nullptr && argv[0] != nullptr ? argv[0] : "velk";
  for (const char* c = name; *c != '\0'; ++c)
    if (*c == '/') name = c + 1;
  char megabytes[24];
  int digits = 0;
  for (rlim_t mb = limit.rlim_cur >> 20; digits == 0 || mb > 0; mb /= 10)
    megabytes[digits++] = static_cast<char>('0' + mb % 10);
  const auto say = [](const char* text, std::size_t length) {
    [[maybe_unused]] const ssize_t n = ::write(2, text, length);
  };
  say(name, std::strlen(name));
  constexpr char before[] = ": not enough memory: the address space allowed (ulimit -v) is ";
  say(before, sizeof before - 1);
  for (int d = digits - 1; d >= 0; --d) say(megabytes + d, 1);
  constexpr char after[] = " MB, and the program needs 512 MB to start\n";
  say(after, sizeof after - 1);
  ::_exit(1);
}

// The user's OMP_NUM_THREADS, kept by startLibrariesOnOneThread; null when
// it was not set.
const char* userThreadSetting = nullptr;

// The entry itself. The C library is not started yet: the environment is
// the array the process was given, read and changed here directly.
void startLibrariesOnOneThread(int, char** argv, char** envp) {
  refuseASmallAddressSpace(argv);
  static char one[] = "OMP_NUM_THREADS=1";
  static char mark[] = "VELK_OMP_NUM_THREADS_UNSET=1";
  constexpr std::size_t kNameLength = sizeof "OMP_NUM_THREADS=" - 1;
  if (envp == nullptr) return;
  for (char** e = envp; *e != nullptr; ++e)
    if (std::strncmp(*e, mark, sizeof mark - 2) == 0) return;  // started again: the user's count is unset
  std::vector<char*> env;
  for (char** e = envp; *e != nullptr; ++e) {
    if (std::strncmp(*e, one, kNameLength) == 0) {
      userThreadSetting = *e + kNameLength;
      *e = one;
      return;
    }
    env.push_back(*e);
  }
  env.push_back(one);
  env.push_back(mark);
  env.push_back(nullptr);
  ::execve("/proc/self/exe", argv, env.data());  // returns only when it fails
}

[[gnu::used, gnu::section(".preinit_array")]] void (*const startLibrariesEntry)(int, char**,
                                                                                char**) = &startLibrariesOnOneThread;

}  // namespace

// Puts OMP_NUM_THREADS back as the user set it (for the programs velk
// starts) and returns it: null when it was not set.
inline const char* restoreThreadSetting() {
  if (std::getenv(kUnsetMark) != nullptr) {
    ::unsetenv(kUnsetMark);
    ::unsetenv("OMP_NUM_THREADS");
    return nullptr;
  }
  if (userThreadSetting != nullptr) {
    ::setenv("OMP_NUM_THREADS", userThreadSetting, 1);
  }
  return userThreadSetting;
}

extern "C" void dgemm_(const char*, const char*, const int*, const int*, const int*, const double*, const double*,
                       const int*, const double*, const int*, const double*, double*, const int*, std::size_t,
                       std::size_t);

// One product of order 1: the BLAS library takes the calling thread's
// buffer, which its later calls on this thread reuse.
inline void takeBlasBuffer() {
  const int one = 1;
  const double a = 1.0, zero = 0.0;
  double c = 0.0;
  dgemm_("N", "N", &one, &one, &one, &a, &a, &one, &a, &one, &zero, &c, &one, 1, 1);
}

// The thread count of a setting of OMP_NUM_THREADS: its first whole number
// (a list such as "4,2" gives the outermost level's), or every processor
// when it is unset or empty. Empty when it is not a count from 1 to
// numeric::maxThreads().
inline std::optional<int> threadsFromSetting(const char* setting) {
  if (setting == nullptr) return numeric::processors();
  std::string text(setting);
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return numeric::processors();
  text = text.substr(first, text.find_first_of(", \t", first) - first);
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (value < 1 || value > numeric::maxThreads()) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace velk::cli

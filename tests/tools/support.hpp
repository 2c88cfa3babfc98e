// Scratch folders and command runs for the companion-command tests.
#pragma once

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../cli/frozen_clock.hpp"

namespace velk::tools::testing {

using velk::testing::frozenClock;

// Gives the tool tests a private folder that goes away with its object, whole-file reads and
// writes, and shell commands with captured output. ScratchDir owns its folder from constructor to
// destructor and cannot be copied, so it is removed once. run needs an existing folder, sends the
// output to two files there, reads them back with slurp and deletes them.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velk-tools-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
  }
  ~ScratchDir() {
    // With an error code, remove_all reports a failed removal there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return dir_; }
  std::string operator/(const std::string& name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void spill(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string source(const std::string& relative) { return std::string(VELK_SOURCE_DIR) + "/" + relative; }

inline std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    // A single-quoted shell word cannot hold a single quote, so the word is closed, an escaped
    // quote added and a new word opened: it's becomes 'it'\''s'.
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

struct Result {
  int status = -1;
  std::string out, err;
};

// Runs a shell command line in dir, keeping its standard output and error.
inline Result run(const std::string& commandLine, const std::filesystem::path& dir) {
  const std::string out = (dir / ".stdout").string(), err = (dir / ".stderr").string();
  const std::string full =
      "cd " + quote(dir.string()) + " && " + commandLine + " >" + quote(out) + " 2>" + quote(err) + " </dev/null";
  const int raw = std::system(full.c_str());
  Result r;
  // A shell that did not exit normally has no exit code and gives -1.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return r;
}

}  // namespace velk::tools::testing

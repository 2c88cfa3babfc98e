// A scratch directory for end-to-end runs of the real binary.
#pragma once

#include <filesystem>
#include <string>

namespace velk::testing {

class Scratch {
 public:
  Scratch();
  ~Scratch();
  const std::filesystem::path& dir() const { return dir_; }
  void write(const std::string& name, const std::string& text) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::filesystem::path dir_;
};

struct RunOutput {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs the velk binary in dir. With a frozen time ("2026-12-21 10:17:42")
// the run goes under libfaketime, so every clock reading is that instant.
RunOutput runVelkBinary(const std::filesystem::path& dir, const std::string& frozenTime = "",
                        const std::string& environment = "", const std::string& arguments = "");

// The text of a file under the source tree.
std::string sourceFile(const std::string& relative);

}  // namespace velk::testing

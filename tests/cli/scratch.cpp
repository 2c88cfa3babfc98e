/*
 * Gives tests a throwaway directory and runs the real binary through the shell. A Scratch owns its
 * directory from construction to destruction, and paths taken from it are dead afterwards.
 * runVelkBinary blocks until the command ends, then collects its output from two capture files.
 */
#include "scratch.hpp"

#include "frozen_clock.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace velk::testing {

namespace {
std::string slurp(const std::filesystem::path& p) {
  // A file that cannot be opened yields an empty string, not an error.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

Scratch::Scratch() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("velk-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    // False means the name already exists, so another is drawn; other failures throw.
    if (std::filesystem::create_directory(candidate)) {
      dir_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a scratch directory");
}

Scratch::~Scratch() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(dir_, ec);
}

void Scratch::write(const std::string& name, const std::string& text) const {
  std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string Scratch::read(const std::string& name) const { return slurp(dir_ / name); }

bool Scratch::exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }

RunOutput runVelkBinary(const std::filesystem::path& dir, const std::string& frozenTime, const std::string& environment,
                        const std::string& arguments) {
  const std::string binary = VELK_BINARY;
  std::string command = "cd '" + dir.string() + "' && " + environment + " ";
  if (!frozenTime.empty()) command += frozenClock(frozenTime);
  command += "'" + binary + "' " + arguments + " > velk.stdout 2> velk.stderr";
  const int raw = std::system(command.c_str());
  RunOutput r;
  // Decodes the wait status: exit code 2 arrives as 512 on Linux. A shell that did not exit
  // normally gives -1.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(dir / "velk.stdout");
  r.err = slurp(dir / "velk.stderr");
  std::filesystem::remove(dir / "velk.stdout");
  std::filesystem::remove(dir / "velk.stderr");
  return r;
}

std::string sourceFile(const std::string& relative) { return slurp(std::filesystem::path(VELK_SOURCE_DIR) / relative); }

}  // namespace velk::testing

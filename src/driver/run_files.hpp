// The run's four output streams: the console and the three files it creates
// (or replaces) in its directory.
#pragma once

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string_view>

#include "records/streams.hpp"

namespace velk::driver {

class RunFiles : public records::Streams {
 public:
  // Creates "VELK21.DAT", "VELK23.DAT" and "VELK25.DAT" in dir. Throws
  // RunError when one cannot be created.
  RunFiles(const std::filesystem::path& dir, std::ostream& console);
  ~RunFiles() override;

  void write(unsigned mask, std::string_view record) override;
  // Pushes everything written so far to the files and the console, so that
  // an error report leaves complete records behind.
  void flush();

 private:
  std::ostream& console_;
  std::ofstream log21_, log23_, result25_;
};

}  // namespace velk::driver

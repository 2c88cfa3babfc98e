// Arbitrary bytes as the control file, or as its echo in the run log, read
// by the companion commands. The reader must return the settings or throw
// ToolError naming the file, and settings it returns must be in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "records/run_records.hpp"
#include "tools/run_folder.hpp"
#include "tools/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = velk::records::splitRecords(bytes);
  for (const auto& [name, first] : {std::pair{"VELKSTRT_2006.DAT", 1}, std::pair{"VELK21.DAT", 3}}) {
    try {
      const velk::tools::ControlFile c = velk::tools::readControlLines(lines, name, first);
      if (c.nDims < 1 || c.nDims > 25 || c.nRollCalls < 1 || c.nameLength < 1 || c.polarity1 < 1 || c.polarity2 < 1 ||
          c.minVotes < 0 || c.sharpenPasses < 0 || c.voteFile.size() > 64)
        std::abort();
    } catch (const velk::tools::ToolError& e) {
      if (std::string(e.what()).rfind(name, 0) != 0) std::abort();  // every message names the file
    }
  }
  return 0;
}

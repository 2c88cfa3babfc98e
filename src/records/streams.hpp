// The run's four output streams and the kernels' view of them.
//
// A record goes to any set of the streams at once; within one stream the
// records keep the order in which they were written. Kernels that run on many
// threads write into a RecordBuffer of their own, and the caller replays the
// buffers in item order, so the files do not depend on the thread count.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velk::records {

enum StreamMask : unsigned {
  kConsole = 1u,  // standard output
  kLog21 = 2u,    // "VELK21.DAT", the run log
  kLog23 = 4u,    // "VELK23.DAT", the detailed log
  kResult25 = 8u  // "VELK25.DAT", the result file
};

class Streams {
 public:
  virtual ~Streams() = default;
  // Writes one record (text without its line end) to every stream in mask.
  // A text holding '\n' is several records.
  virtual void write(unsigned mask, std::string_view record) = 0;
};

// Keeps records in memory, in order, with their masks.
class RecordBuffer : public Streams {
 public:
  void write(unsigned mask, std::string_view record) override { records_.emplace_back(mask, std::string(record)); }
  void replay(Streams& to) const {
    for (const auto& [mask, text] : records_) to.write(mask, text);
  }
  // The records of one stream, each ending in '\n'.
  std::string text(unsigned stream) const {
    std::string out;
    for (const auto& [mask, text] : records_)
      if (mask & stream) {
        out += text;
        out += '\n';
      }
    return out;
  }
  bool empty() const { return records_.empty(); }
  void clear() { records_.clear(); }

 private:
  std::vector<std::pair<unsigned, std::string>> records_;
};

}  // namespace velk::records

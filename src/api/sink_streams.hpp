// The run's streams as a library caller sees them: every record goes to the
// caller's sink, if there is one, and the last console record is kept, for
// it is the record of a fatal check.
#pragma once

#include <string>
#include <string_view>

#include <velk/velk.hpp>

#include "records/streams.hpp"

namespace velk::api {

static_assert(unsigned{kConsole} == records::kConsole && unsigned{kRunLog} == records::kLog21 &&
              unsigned{kDetailLog} == records::kLog23 && unsigned{kResultFile} == records::kResult25);

class SinkStreams : public records::Streams {
 public:
  explicit SinkStreams(Sink* sink) : sink_(sink) {}
  void write(unsigned mask, std::string_view record) override {
    if (mask & records::kConsole) lastConsole_.assign(record);
    if (sink_ != nullptr) sink_->write(mask, record);
  }
  // The last console record, without its leading and trailing blanks.
  std::string lastConsoleRecord() const {
    const auto first = lastConsole_.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return lastConsole_.substr(first, lastConsole_.find_last_not_of(' ') - first + 1);
  }

 private:
  Sink* sink_;
  std::string lastConsole_;
};

}  // namespace velk::api

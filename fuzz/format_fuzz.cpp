// Fuzzes the format parser and both interpreters: any text either parses or
// throws FormatError; a parsed format writes a few values of each kind and
// reads a short record, failing only with RecordError.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "records/format.hpp"

namespace {

using namespace velk::records;

// Drops every value handed over, since reads are judged only by how they end and not by what they
// deliver.
struct Discard : InputSink {
  void integer(int, long long) override {}
  void real(int, double) override {}
  void text(int, std::string_view) override {}
};

// Swallows RecordError alone. Anything else f throws leaves the fuzz target uncaught, which the
// fuzzer reports as a crash.
template <class F>
void expectOnlyRecordErrors(F&& f) {
  try {
    f();
  } catch (const RecordError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The view carries its explicit size because the input has no terminator and may contain zero
  // bytes.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Format format;
  try {
    format = Format::parse(text);
  } catch (const FormatError&) {
    return 0;
  }

  // Every write has its own wrapper, so a RecordError for one value list does not keep the later
  // lists from being tried. The lists cover no values, negative zero, very large and very small
  // magnitudes, empty text and mixed kinds.
  expectOnlyRecordErrors([&] { format.write({}); });
  expectOnlyRecordErrors([&] { format.write({-12345, 0, 7}); });
  expectOnlyRecordErrors([&] { format.write({0.5f, -0.0f, 1e30f}); });
  expectOnlyRecordErrors([&] { format.write({-0.0625, 1e-300, 123456789.125}); });
  expectOnlyRecordErrors([&] { format.write({"", "abc", "a longer text item"}); });
  expectOnlyRecordErrors([&] { format.write({1, 2.5f, "x", 3.0}); });

  Discard sink;
  const InputItem integers[] = {{InputItem::Kind::Integer}, {InputItem::Kind::Integer}};
  const InputItem reals[] = {{InputItem::Kind::Real}, {InputItem::Kind::Real}};
  const InputItem texts[] = {{InputItem::Kind::Text, 3}, {InputItem::Kind::Text, 0}};
  // Three item lists under both pad settings make six reads for each parsed format.
  for (bool pad : {false, true}) {
    for (std::span<const InputItem> items :
         {std::span<const InputItem>(integers), std::span<const InputItem>(reals), std::span<const InputItem>(texts)}) {
      expectOnlyRecordErrors([&] {
        // Built inside the lambda so that each read starts on an unread record. The text puts a
        // sign between digits, an exponent, a stray letter and blanks where fields of different
        // widths can cut through them.
        SingleRecord record(" 12-3 4.5E1x  .7");
        format.read(record, items, sink, pad);
      });
    }
  }
  return 0;
}

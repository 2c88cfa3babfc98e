// Fixed-format records: the parser, the flat program and its two
// interpreters (writer and reader).
//
// A format is compiled once into a flat array of instructions; a repeat count
// stays a count (36A1 is one instruction), and a group is an Open/Close pair
// that jump to each other, so a vote record of tens of thousands of items is
// interpreted in one linear pass with no allocation per item.
#include "records/format.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace velk::records {

namespace {

enum class Op : std::uint8_t { I, F, A, X, Text, Slash, Colon, Open, Close };

// One edit descriptor. The meaning of w and d depends on op:
//   I      repeat, w width (0: as narrow as the value), d minimum digits (-1: none)
//   F      repeat, w width (0: as narrow as the value), d digits after the point
//   A      repeat, w width (-1: the item's own length)
//   X      w blanks
//   Text   w offset into Program::literals, d length
//   Slash  repeat record ends
//   Open   repeat of the group
struct Instr {
  Op op;
  std::int32_t repeat = 1;
  std::int32_t w = 0;
  std::int32_t d = 0;
  std::int32_t position = 0;  // 1-based column of the descriptor in the format text
};

// Numbers in a format are limited so that no width or count can overflow,
// one pass over the format (groups expanded) so that a malformed run-time
// format cannot make a record of unbounded size, and the nesting of groups
// so that parsing cannot exhaust the stack.
constexpr std::int64_t kMaxNumber = 10'000'000;
constexpr std::uint64_t kMaxPass = std::uint64_t{1} << 22;
constexpr int kMaxDepth = 64;

constexpr const char* kNoDataLeft = "the format has no I, F or A descriptor to take the remaining items";

std::uint64_t saturatingMul(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > (kMaxPass + 1) / a) return kMaxPass + 1;
  return std::min(a * b, kMaxPass + 1);
}

}  // namespace

struct Format::Program {
  std::string text;
  std::vector<Instr> code;
  std::string literals;
  std::int32_t revert = 0;     // where the format resumes when items remain at its end
  int maxDepth = 0;            // deepest group nesting
  bool revertHasData = false;  // whether an I, F or A descriptor follows revert
};

FormatError::FormatError(std::string text, int position, const std::string& message)
    : std::runtime_error("format \"" + text + "\": " + message + " at position " + std::to_string(position)),
      text_(std::move(text)),
      position_(position) {}

RecordError::RecordError(int record, int column, const std::string& message)
    : std::runtime_error(message), record_(record), column_(column) {}

namespace {

// ----------------------------------------------------------------------------
// Parser. Blanks may stand between any two tokens (not inside a number or a
// literal); commas between items may be left out, as most compilers allow.

class Parser {
 public:
  Parser(std::string_view s, Format::Program& p) : s_(s), p_(p) {}

  void parseFormat() {
    skipBlanks();
    if (!at('(')) fail(i_, "a format must begin with '('");
    ++i_;
    parseList(0);
    ++i_;  // the closing parenthesis
    // Without a data descriptor after the reversion point, items left at the
    // end of the format could never be written.
    for (std::size_t k = static_cast<std::size_t>(p_.revert); k < p_.code.size(); ++k) {
      const Op op = p_.code[k].op;
      if (op == Op::I || op == Op::F || op == Op::A) p_.revertHasData = true;
    }
    skipBlanks();
    if (i_ < s_.size()) fail(i_, "unexpected text after the closing parenthesis");
  }

 private:
  [[noreturn]] void fail(std::size_t at, const std::string& message) const {
    throw FormatError(std::string(s_), static_cast<int>(at) + 1, message);
  }
  bool at(char c) const { return i_ < s_.size() && s_[i_] == c; }
  char upper() const {
    char c = i_ < s_.size() ? s_[i_] : '\0';
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  bool digit() const { return i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9'; }
  void skipBlanks() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
  }

  std::int32_t number() {
    std::size_t start = i_;
    std::int64_t v = 0;
    while (digit()) {
      v = v * 10 + (s_[i_++] - '0');
      if (v > kMaxNumber) fail(start, "number larger than " + std::to_string(kMaxNumber));
    }
    return static_cast<std::int32_t>(v);
  }
  // A number after a descriptor letter, with blanks allowed before it.
  std::int32_t width(const char* what) {
    skipBlanks();
    if (!digit()) fail(i_, std::string("expected ") + what);
    return number();
  }

  // Items up to the matching ')', which is left unconsumed. Returns the cost
  // of one pass (columns written plus instructions executed).
  std::uint64_t parseList(int depth) {
    p_.maxDepth = std::max(p_.maxDepth, depth);
    std::uint64_t cost = 0;
    skipBlanks();
    if (at(',')) fail(i_, "unexpected ','");
    while (true) {
      skipBlanks();
      if (i_ >= s_.size()) fail(i_, "missing ')'");
      if (at(')')) return cost;
      std::size_t start = i_;
      cost += parseItem(depth);
      if (cost > kMaxPass) fail(start, "format expands to more than " + std::to_string(kMaxPass) + " columns");
      skipBlanks();
      if (at(',')) {
        ++i_;
        skipBlanks();
        if (at(',')) fail(i_, "unexpected ','");
      }
    }
  }

  std::uint64_t parseItem(int depth) {
    std::size_t start = i_;
    std::int32_t repeat = -1;
    if (digit()) {
      repeat = number();
      if (repeat == 0) fail(start, "a repeat count or blank count must be positive");
      skipBlanks();
    }
    std::size_t here = i_;
    char c = upper();
    auto emit = [&](Instr in) {
      in.position = static_cast<std::int32_t>(start) + 1;
      p_.code.push_back(in);
      return p_.code.size() - 1;
    };
    auto noRepeat = [&](const char* what) {
      if (repeat >= 0) fail(start, std::string("a repeat count cannot precede ") + what);
    };
    std::int32_t r = repeat < 0 ? 1 : repeat;
    switch (c) {
      case '(': {
        ++i_;
        if (depth >= kMaxDepth) fail(here, "groups nested more than " + std::to_string(kMaxDepth) + " deep");
        std::size_t open = emit({Op::Open, r, 0, 0});
        if (depth == 0) p_.revert = static_cast<std::int32_t>(open);
        std::uint64_t body = parseList(depth + 1);
        ++i_;
        emit({Op::Close, 1, 0, 0});
        return saturatingMul(r, body + 1);
      }
      case 'I': {
        ++i_;
        std::int32_t w = width("a width after 'I'");
        std::int32_t m = -1;
        skipBlanks();
        if (at('.')) {
          ++i_;
          m = width("a digit count after '.'");
          if (w > 0 && m > w) fail(here, "minimum digits exceed the width");
        }
        emit({Op::I, r, w, m});
        return saturatingMul(r, std::max(w, 1) + 1);
      }
      case 'F': {
        ++i_;
        std::int32_t w = width("a width after 'F'");
        skipBlanks();
        if (!at('.')) fail(i_, "expected '.' and a digit count after the width");
        ++i_;
        std::int32_t d = width("a digit count after '.'");
        emit({Op::F, r, w, d});
        return saturatingMul(r, std::max(w, d + 2) + 1);
      }
      case 'A': {
        ++i_;
        std::int32_t w = -1;
        skipBlanks();
        if (digit()) {
          std::size_t at0 = i_;
          w = number();
          if (w == 0) fail(at0, "zero width");
        }
        emit({Op::A, r, w, 0});
        return saturatingMul(r, std::max(w, 1) + 1);
      }
      case 'X': {
        // A bare X is one blank, as gfortran and most compilers read it.
        ++i_;
        emit({Op::X, 1, r, 0});
        return std::uint64_t(r) + 1;
      }
      case '/': {
        ++i_;
        emit({Op::Slash, r, 0, 0});
        return std::uint64_t(r) + 1;
      }
      case ':': {
        noRepeat("':'");
        ++i_;
        emit({Op::Colon, 1, 0, 0});
        return 1;
      }
      case '\'':
      case '"': {
        noRepeat("a literal");
        const char quote = s_[i_++];
        std::size_t offset = p_.literals.size();
        while (true) {
          if (i_ >= s_.size()) fail(here, "unterminated literal");
          if (s_[i_] == quote) {
            if (i_ + 1 < s_.size() && s_[i_ + 1] == quote) {
              p_.literals += quote;
              i_ += 2;
              continue;
            }
            ++i_;
            break;
          }
          p_.literals += s_[i_++];
        }
        std::size_t len = p_.literals.size() - offset;
        if (p_.literals.size() > kMaxPass) fail(here, "literals too long");
        emit({Op::Text, 1, static_cast<std::int32_t>(offset), static_cast<std::int32_t>(len)});
        return len + 1;
      }
      default:
        if (i_ >= s_.size()) fail(i_, "missing ')'");
        if (repeat >= 0 && !std::isalpha(static_cast<unsigned char>(c)))
          fail(here, "a repeat count must be followed by an edit descriptor");
        if (c != '\0' && std::strchr("EDGTLPBSHOZQ$", c))
          fail(here, std::string("unsupported edit descriptor '") + s_[i_] + "'");
        fail(here, std::string("unexpected character '") + s_[i_] + "'");
    }
  }

  std::string_view s_;
  Format::Program& p_;
  std::size_t i_ = 0;
};

std::string describe(const Instr& in) {
  switch (in.op) {
    case Op::I:
      return "I" + std::to_string(in.w) + (in.d >= 0 ? "." + std::to_string(in.d) : "");
    case Op::F:
      return "F" + std::to_string(in.w) + "." + std::to_string(in.d);
    case Op::A:
      return in.w < 0 ? "A" : "A" + std::to_string(in.w);
    default:
      return "?";
  }
}

// ----------------------------------------------------------------------------
// The interpreter common to writing and reading: groups, reversion, '/' and
// ':'. Io supplies left(), data(instr, count), skip(n), text(view) and
// endRecord().

template <class Io>
void run(const Format::Program& p, Io& io) {
  struct Frame {
    std::int32_t open;
    std::int32_t left;
  };
  std::vector<Frame> stack;
  stack.reserve(static_cast<std::size_t>(p.maxDepth));
  const auto n = static_cast<std::int32_t>(p.code.size());
  std::int32_t pc = 0;
  while (true) {
    if (pc == n) {
      if (io.left() == 0) return;
      if (!p.revertHasData) io.noData();
      io.endRecord();
      pc = p.revert;
      continue;
    }
    const Instr& in = p.code[pc];
    switch (in.op) {
      case Op::Open:
        stack.push_back({pc, in.repeat});
        ++pc;
        break;
      case Op::Close:
        if (--stack.back().left > 0) {
          pc = stack.back().open + 1;
        } else {
          stack.pop_back();
          ++pc;
        }
        break;
      case Op::Slash:
        for (std::int32_t k = 0; k < in.repeat; ++k) io.endRecord();
        ++pc;
        break;
      case Op::Colon:
        if (io.left() == 0) return;
        ++pc;
        break;
      case Op::X:
        io.skip(in.w);
        ++pc;
        break;
      case Op::Text:
        io.text(std::string_view(p.literals).substr(static_cast<std::size_t>(in.w), static_cast<std::size_t>(in.d)));
        ++pc;
        break;
      default: {
        std::int32_t k =
            static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(in.repeat), io.left()));
        if (k == 0) return;
        io.data(in, k);
        if (k < in.repeat) return;
        ++pc;
      }
    }
  }
}

// ----------------------------------------------------------------------------
// Output.

const char* kindName(Value::Kind k) {
  switch (k) {
    case Value::Kind::Integer:
      return "an integer";
    case Value::Kind::Float:
    case Value::Kind::Double:
      return "a real number";
    default:
      return "text";
  }
}

class Writer {
 public:
  explicit Writer(std::span<const Value> items) : items_(items) {}

  std::size_t left() const { return items_.size() - next_; }
  void skip(std::int32_t n) { pending_ += static_cast<std::size_t>(n); }
  // Blanks skipped by X reach the record only when something follows them,
  // so a record never ends in the blanks of a trailing X.
  void text(std::string_view s) {
    flush();
    out_ += s;
  }
  void endRecord() {
    pending_ = 0;
    out_ += '\n';
    recordStart_ = out_.size();
    ++record_;
  }
  [[noreturn]] void noData() const { throw RecordError(record_, 0, kNoDataLeft); }

  void data(const Instr& in, std::int32_t count) {
    for (std::int32_t k = 0; k < count; ++k) {
      const Value& v = items_[next_];
      flush();
      switch (in.op) {
        case Op::I:
          if (v.kind() != Value::Kind::Integer) mismatch(in, v);
          integer(v.integer(), in.w, in.d);
          break;
        case Op::F:
          if (v.kind() != Value::Kind::Float && v.kind() != Value::Kind::Double) mismatch(in, v);
          real(v.real(), in.w, in.d);
          break;
        default:
          if (v.kind() != Value::Kind::Text) mismatch(in, v);
          chars(v.text(), in.w);
      }
      ++next_;
    }
  }

  std::string take() { return std::move(out_); }

 private:
  void flush() {
    if (pending_ == 0) return;
    out_.append(pending_, ' ');
    pending_ = 0;
  }
  [[noreturn]] void mismatch(const Instr& in, const Value& v) const {
    throw RecordError(record_, static_cast<int>(out_.size() - recordStart_) + 1,
                      "item " + std::to_string(next_ + 1) + " is " + kindName(v.kind()) + ", which " + describe(in) +
                          " cannot write");
  }
  void stars(std::int32_t w) { out_.append(static_cast<std::size_t>(w), '*'); }
  // Right-aligns body (after an optional minus sign) in w columns; w of 0
  // takes the body's own width.
  void field(std::int32_t w, bool minus, std::string_view body) {
    std::size_t len = body.size() + (minus ? 1 : 0);
    if (w > 0) out_.append(static_cast<std::size_t>(w) - len, ' ');
    if (minus) out_ += '-';
    out_ += body;
  }

  // Iw and Iw.m. A zero value with m = 0 has no digits at all, so the field
  // is blank (gfortran keeps one blank for I0.0).
  void integer(long long v, std::int32_t w, std::int32_t m) {
    char digits[24];
    const bool minus = v < 0;
    const unsigned long long u = minus ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    std::size_t n = 0;
    if (!(u == 0 && m == 0)) n = static_cast<std::size_t>(std::to_chars(digits, digits + 24, u).ptr - digits);
    const std::size_t zeros = m > 0 ? static_cast<std::size_t>(m) - std::min<std::size_t>(n, m) : 0;
    const std::size_t len = n + zeros + (minus ? 1 : 0);
    if (w == 0 && len == 0) {
      out_ += ' ';
      return;
    }
    if (w > 0 && len > static_cast<std::size_t>(w)) return stars(w);
    if (w > 0) out_.append(static_cast<std::size_t>(w) - len, ' ');
    if (minus) out_ += '-';
    out_.append(zeros, '0');
    out_.append(digits, n);
  }

  // Fw.d from the exact binary value, rounded to nearest with ties to even
  // (the value is exact, so a tie is a true binary half, as for 0.125). The
  // sign stays on a negative value that rounds to zero (-0.000); the zero
  // before the point is dropped when the field has no room for it, except
  // with no digits after the point; NaN and infinities as gfortran prints.
  void real(double v, std::int32_t w, std::int32_t d) {
    if (std::isnan(v)) return nonFinite(w, false, "NaN", "NaN");
    const bool minus = std::signbit(v);
    if (std::isinf(v)) return nonFinite(w, minus, "Infinity", "Inf");
    if (w > 0 && d + 1 > w) return stars(w);  // even ".ddd" does not fit
    const std::size_t size = 312 + static_cast<std::size_t>(d);
    char local[512];
    char* buf = local;
    if (size > sizeof local) {
      scratch_.resize(size);
      buf = scratch_.data();
    }
    char* end = std::to_chars(buf, buf + size, std::fabs(v), std::chars_format::fixed, d).ptr;
    if (d == 0) *end++ = '.';
    std::string_view body(buf, static_cast<std::size_t>(end - buf));
    const std::size_t sign = minus ? 1 : 0;
    if (d > 0 && body[0] == '0' && (w == 0 || body.size() + sign > static_cast<std::size_t>(w))) body.remove_prefix(1);
    if (w > 0 && body.size() + sign > static_cast<std::size_t>(w)) return stars(w);
    field(w, minus, body);
  }
  void nonFinite(std::int32_t w, bool minus, std::string_view longName, std::string_view name) {
    const std::size_t sign = minus ? 1 : 0;
    if (w == 0) return field(0, minus, name);
    const auto uw = static_cast<std::size_t>(w);
    if (longName.size() + sign <= uw) return field(w, minus, longName);
    if (name.size() + sign <= uw) return field(w, minus, name);
    stars(w);
  }

  // Aw: a shorter text is right-aligned, a longer one cut to its first w.
  void chars(std::string_view s, std::int32_t w) {
    if (w < 0) {
      out_ += s;
    } else if (s.size() >= static_cast<std::size_t>(w)) {
      out_ += s.substr(0, static_cast<std::size_t>(w));
    } else {
      out_.append(static_cast<std::size_t>(w) - s.size(), ' ');
      out_ += s;
    }
  }

  std::span<const Value> items_;
  std::size_t next_ = 0;
  std::string out_;
  std::size_t recordStart_ = 0;
  std::size_t pending_ = 0;
  int record_ = 0;
  std::string scratch_;
};

// ----------------------------------------------------------------------------
// Input.

const char* kindName(InputItem::Kind k) {
  switch (k) {
    case InputItem::Kind::Integer:
      return "an integer";
    case InputItem::Kind::Real:
      return "a real number";
    default:
      return "text";
  }
}

class Reader {
 public:
  Reader(RecordSource& source, std::span<const InputItem> items, InputSink& sink, bool pad, std::string& line)
      : source_(source), items_(items), sink_(sink), pad_(pad), line_(line) {}

  std::size_t left() const { return items_.size() - next_; }
  void skip(std::int32_t n) { pos_ += static_cast<std::size_t>(n); }
  [[noreturn]] void text(std::string_view) const {
    throw RecordError(record_, column(), "a literal cannot be read; use nX to skip columns");
  }
  void endRecord() {
    if (!source_.next(line_))
      throw RecordError(record_ + 1, 0,
                        "the input ends inside a read, after " + std::to_string(next_) + " of " +
                            std::to_string(items_.size()) + " items");
    pos_ = 0;
    ++record_;
  }
  [[noreturn]] void noData() const { throw RecordError(record_, 0, kNoDataLeft); }

  // The hot loop of a vote record: the kind and the end of the record are
  // checked once per item by a compare, the rest is out of line.
  void data(const Instr& in, std::int32_t count) {
    const auto n = static_cast<std::size_t>(count);
    switch (in.op) {
      case Op::I:
      case Op::F: {
        if (in.w == 0) zeroWidth(in);
        const auto w = static_cast<std::size_t>(in.w);
        const std::size_t fit = fields(w, n);
        const InputItem* item = items_.data() + next_;
        const auto kind = in.op == Op::I ? InputItem::Kind::Integer : InputItem::Kind::Real;
        const char* f = line_.data() + pos_;
        for (std::size_t k = 0; k < n; ++k, f += w) {
          if (k == fit || item[k].kind != kind) [[unlikely]] {
            pos_ += k * w;
            next_ += k;
            if (k == fit) shortRecord(w);
            mismatch(in);
          }
          const int index = static_cast<int>(next_ + k);
          if (kind == InputItem::Kind::Integer)
            sink_.integer(index, integer(f, w));
          else
            sink_.real(index, real(f, w, in.d));
        }
        pos_ += n * w;
        next_ += n;
        break;
      }
      default:
        for (std::size_t k = 0; k < n; ++k) {
          if (items_[next_].kind != InputItem::Kind::Text) [[unlikely]]
            mismatch(in);
          const auto len = static_cast<std::size_t>(std::max(items_[next_].textLength, 0));
          const std::size_t w = in.w < 0 ? len : static_cast<std::size_t>(in.w);
          if (fields(w, 1) == 0) shortRecord(w);
          const char* f = line_.data() + pos_;
          // A wider field keeps its rightmost characters, a narrower one is
          // padded on the right to the variable's length.
          if (w >= len) {
            sink_.text(static_cast<int>(next_), std::string_view(f + (w - len), len));
          } else {
            scratch_.assign(f, w);
            scratch_.append(len - w, ' ');
            sink_.text(static_cast<int>(next_), scratch_);
          }
          pos_ += w;
          ++next_;
        }
    }
  }

 private:
  int column() const { return static_cast<int>(pos_) + 1; }
  std::string columns(std::size_t w) const {
    return "columns " + std::to_string(pos_ + 1) + "-" + std::to_string(pos_ + w);
  }
  [[noreturn]] void zeroWidth(const Instr& in) const {
    throw RecordError(record_, column(), describe(in) + " has no width and cannot read");
  }
  [[noreturn]] [[gnu::noinline]] void mismatch(const Instr& in) const {
    throw RecordError(record_, column(),
                      "item " + std::to_string(next_ + 1) + " is " + kindName(items_[next_].kind) + ", which " +
                          describe(in) + " cannot read");
  }

  // How many of n fields of w columns from the current position the record
  // holds; a short record is first padded with blanks when padding is on.
  std::size_t fields(std::size_t w, std::size_t n) {
    const std::size_t end = pos_ + w * n;
    if (end <= line_.size()) [[likely]]
      return n;
    if (pad_) {
      line_.resize(end, ' ');
      return n;
    }
    if (w == 0) return n;
    return pos_ < line_.size() ? (line_.size() - pos_) / w : 0;
  }
  [[noreturn]] [[gnu::noinline]] void shortRecord(std::size_t w) const {
    throw RecordError(
        record_, column(),
        "the record has " + std::to_string(line_.size()) + " columns, too few for the field in " + columns(w));
  }

  // The field f of w columns lies within line_, so it knows its own columns.
  [[noreturn]] [[gnu::noinline]] void bad(const char* expected, const char* f, std::size_t w) const {
    const auto at = static_cast<std::size_t>(f - line_.data());
    std::string found(f, std::min<std::size_t>(w, 40));
    throw RecordError(record_, static_cast<int>(at) + 1,
                      std::string("expected ") + expected + " in columns " + std::to_string(at + 1) + "-" +
                          std::to_string(at + w) + ", found \"" + found + (w > 40 ? "...\"" : "\""));
  }

  // Blanks are ignored; an all-blank field is zero; a sign needs digits.
  long long integer(const char* f, std::size_t w) const {
    if (w == 1) {
      const char c = f[0];
      if (c >= '0' && c <= '9') return c - '0';
      if (c == ' ') return 0;
      bad("an integer", f, w);
    }
    std::size_t i = 0;
    while (i < w && f[i] == ' ') ++i;
    bool sign = false, minus = false;
    if (i < w && (f[i] == '-' || f[i] == '+')) {
      sign = true;
      minus = f[i++] == '-';
    }
    const unsigned long long limit = minus
                                         ? 0ull - static_cast<unsigned long long>(std::numeric_limits<long long>::min())
                                         : static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    unsigned long long v = 0;
    bool any = false;
    for (; i < w; ++i) {
      const char c = f[i];
      if (c == ' ') continue;
      if (c < '0' || c > '9') bad("an integer", f, w);
      const unsigned digit = static_cast<unsigned>(c - '0');
      if (v > (limit - digit) / 10) bad("an integer within range", f, w);
      v = v * 10 + digit;
      any = true;
    }
    if (sign && !any) bad("an integer", f, w);  // a sign alone is not a number
    return minus ? static_cast<long long>(0ull - v) : static_cast<long long>(v);
  }

  // [sign] digits [. digits] [exponent], blanks ignored; without a point the
  // last d digits are decimals. The exponent is E, D or Q with an optional
  // sign, or a sign alone. No digits at all reads as zero.
  double real(const char* f, std::size_t w, std::int32_t d) {
    num_.clear();
    std::size_t i = 0;
    auto next = [&]() {
      while (i < w && f[i] == ' ') ++i;
      return i < w ? f[i] : '\0';
    };
    bool minus = false;
    char c = next();
    if (c == '+' || c == '-') {
      minus = c == '-';
      ++i;
      c = next();
    }
    std::int64_t decimals = -1;  // digits after the point, -1 with no point
    bool digits = false;
    while (true) {
      if (c >= '0' && c <= '9') {
        if (!(num_.empty() && c == '0')) num_ += c;  // leading zeros add nothing
        if (decimals >= 0) ++decimals;
        digits = true;
      } else if (c == '.' && decimals < 0) {
        decimals = 0;
      } else {
        break;
      }
      ++i;
      c = next();
    }
    std::int64_t exponent = 0;
    if (c != '\0') {
      const char e = static_cast<char>(c & ~0x20);
      if (e == 'E' || e == 'D' || e == 'Q') {
        ++i;
        c = next();
      } else if (c != '+' && c != '-') {
        bad("a real number", f, w);
      }
      bool expMinus = false;
      if (c == '+' || c == '-') {
        expMinus = c == '-';
        ++i;
        c = next();
      }
      bool expDigits = false;
      while (c >= '0' && c <= '9') {
        exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1'000'000'000);
        expDigits = true;
        ++i;
        c = next();
      }
      if (!expDigits || c != '\0' || !digits) bad("a real number", f, w);
      if (expMinus) exponent = -exponent;
    }
    if (num_.empty()) return minus && digits ? -0.0 : 0.0;
    exponent -= decimals >= 0 ? decimals : d;
    // Decimal to binary by from_chars: correctly rounded, any length.
    char tail[24] = {'e'};
    const char* end = std::to_chars(tail + 1, tail + sizeof tail, exponent).ptr;
    num_.append(tail, static_cast<std::size_t>(end - tail));
    double v = 0.0;
    const auto [ptr, ec] = std::from_chars(num_.data(), num_.data() + num_.size(), v);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
      const auto significant = static_cast<std::int64_t>(num_.find('e'));
      v = significant + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return minus ? -v : v;
  }

  RecordSource& source_;
  std::span<const InputItem> items_;
  InputSink& sink_;
  bool pad_;
  std::string& line_;
  std::size_t pos_ = 0;
  std::size_t next_ = 0;
  int record_ = 0;
  std::string scratch_;
  std::string num_;
};

// ----------------------------------------------------------------------------
// The flat view of one pass, and where an item goes.

Descriptor::Kind kindOf(Op op) {
  switch (op) {
    case Op::I:
      return Descriptor::Kind::Integer;
    case Op::F:
      return Descriptor::Kind::Real;
    case Op::A:
      return Descriptor::Kind::Text;
    case Op::X:
      return Descriptor::Kind::Skip;
    case Op::Text:
      return Descriptor::Kind::Literal;
    case Op::Slash:
      return Descriptor::Kind::NewRecord;
    default:
      return Descriptor::Kind::Colon;
  }
}

// Appends the descriptors of code[from, to) to out, each group expanded by
// its repeat count; close[k] is the Close that matches the Open at k.
void expand(const Format::Program& p, const std::vector<std::int32_t>& close, std::int32_t from, std::int32_t to,
            bool top, FormatPass& out) {
  for (std::int32_t pc = from; pc < to; ++pc) {
    if (top && pc == p.revert) out.revert = out.descriptors.size();
    const Instr& in = p.code[static_cast<std::size_t>(pc)];
    if (in.op == Op::Open) {
      for (std::int32_t r = 0; r < in.repeat; ++r) expand(p, close, pc + 1, close[pc], false, out);
      pc = close[pc];
      continue;
    }
    Descriptor d{kindOf(in.op), in.repeat, in.w, in.d, in.position};
    if (in.op == Op::Text) d.width = in.d;  // a literal's length
    if (in.op == Op::X || in.op == Op::Text || in.op == Op::Colon) {
      d.repeat = 1;
      d.digits = 0;
    }
    // Neighbouring skips are one skip: a long group of blanks stays one entry.
    if (d.kind == Descriptor::Kind::Skip && !out.descriptors.empty() &&
        out.descriptors.back().kind == Descriptor::Kind::Skip && out.revert != out.descriptors.size()) {
      out.descriptors.back().width += d.width;
      continue;
    }
    out.descriptors.push_back(d);
  }
}

// Counts the items a write or read hands to data descriptors, and notes the
// descriptor that takes one chosen item.
class Locator {
 public:
  Locator(std::size_t total, std::size_t wanted) : total_(total), wanted_(wanted) {}
  std::size_t left() const { return total_ - next_; }
  void skip(std::int32_t) {}
  void text(std::string_view) {}
  void endRecord() {}
  [[noreturn]] void noData() const { throw RecordError(0, 0, kNoDataLeft); }
  void data(const Instr& in, std::int32_t count) {
    const auto n = static_cast<std::size_t>(count);
    if (wanted_ >= next_ && wanted_ < next_ + n) position_ = in.position;
    next_ += n;
  }
  int position() const { return position_; }

 private:
  std::size_t total_;
  std::size_t wanted_;
  std::size_t next_ = 0;
  int position_ = 0;
};

}  // namespace

Format::Format() : program_(std::make_unique<Program>()) { program_->text = "()"; }
Format::~Format() = default;
Format::Format(const Format& other) : program_(std::make_unique<Program>(*other.program_)) {}
Format& Format::operator=(const Format& other) {
  if (this != &other) program_ = std::make_unique<Program>(*other.program_);
  return *this;
}
Format::Format(Format&&) noexcept = default;
Format& Format::operator=(Format&&) noexcept = default;

Format Format::parse(std::string_view text) {
  Format f;
  f.program_->text.assign(text);
  Parser(f.program_->text, *f.program_).parseFormat();
  return f;
}

const std::string& Format::text() const { return program_->text; }

std::string Format::write(std::span<const Value> items) const {
  Writer w(items);
  run(*program_, w);
  return w.take();
}

bool Format::read(RecordSource& source, std::span<const InputItem> items, InputSink& sink, bool padShortRecords) const {
  std::string line;
  if (!source.next(line)) return false;
  Reader r(source, items, sink, padShortRecords, line);
  run(*program_, r);
  return true;
}

FormatPass Format::pass() const {
  const Program& p = *program_;
  std::vector<std::int32_t> close(p.code.size(), 0);
  std::vector<std::int32_t> open;
  for (std::size_t k = 0; k < p.code.size(); ++k) {
    if (p.code[k].op == Op::Open) open.push_back(static_cast<std::int32_t>(k));
    if (p.code[k].op == Op::Close) {
      close[static_cast<std::size_t>(open.back())] = static_cast<std::int32_t>(k);
      open.pop_back();
    }
  }
  FormatPass out;
  expand(p, close, 0, static_cast<std::int32_t>(p.code.size()), true, out);
  return out;
}

int Format::itemPosition(std::size_t item, std::size_t nItems) const {
  if (item >= nItems) return 0;
  Locator locator(nItems, item);
  try {
    run(*program_, locator);
  } catch (const RecordError&) {
    // The format cannot take every item; the wanted one may still be placed.
  }
  return locator.position();
}

}  // namespace velk::records

// Regular input files without blocking opens, and bounded line reads.
#include "records/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velk::records {

namespace {

// What a file that is not a regular file is, for the message that refuses it.
const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISFIFO(mode)) return "is a FIFO (named pipe)";
  if (S_ISSOCK(mode)) return "is a socket";
  if (S_ISCHR(mode)) return "is a character device";
  if (S_ISBLK(mode)) return "is a block device";
  return "is not a regular file";
}

}  // namespace

InputFile::InputFile(const std::filesystem::path& path) : InputFile(AT_FDCWD, path) {}

InputFile::InputFile(int dir, const std::filesystem::path& path) : std::istream(nullptr) {
  // A relative path is resolved from dir, and O_NOCTTY keeps a terminal named here from becoming
  // the controlling one before the check below refuses it.
  const int fd = ::openat(dir, path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int e = errno;
    if (e == ENOENT) throw InputFileError("does not exist");
    throw InputFileError(std::string("cannot be opened (") + std::strerror(e) + ")");
  }
  struct stat st {};
  // The check is made on the open descriptor, not the path, so the file examined is the one read
  // even if the name changes meanwhile. The destructor does not run when this constructor throws,
  // so the refusal has to close fd itself.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const char* kind = S_ISREG(st.st_mode) ? "cannot be examined" : kindOf(st.st_mode);
    ::close(fd);
    throw InputFileError(std::string(kind) + (S_ISREG(st.st_mode) ? "" : ", not a regular file"));
  }
  // Reads of a regular file never wait; the flag only guarded the open.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  buffer_.fd = fd;
  size_ = static_cast<std::uintmax_t>(st.st_size);
  // The base stream is built before buffer_ exists, so it starts with a null buffer and badbit
  // set; attaching the buffer here also clears that state.
  rdbuf(&buffer_);
}

InputFile::~InputFile() {
  if (buffer_.fd >= 0) ::close(buffer_.fd);
}

std::string InputFile::readError() const { return buffer_.error != 0 ? std::strerror(buffer_.error) : ""; }

InputFile::Buffer::int_type InputFile::Buffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  ssize_t n;
  do {
    n = ::read(fd, data_, sizeof data_);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    error = errno;
    // The stream turns this into badbit: a failed read is not an end of file.
    throw std::ios_base::failure(std::strerror(error));
  }
  if (n == 0) return traits_type::eof();
  setg(data_, data_, data_ + n);
  return traits_type::to_int_type(*gptr());
}

InputFile::Buffer::pos_type InputFile::Buffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                                       std::ios_base::openmode) {
  const off_type here = ::lseek(fd, 0, SEEK_CUR);
  if (here < 0) return pos_type(off_type(-1));
  // The descriptor stands after the last buffered byte, so bytes not yet taken are subtracted:
  // with 65536 read and 100 consumed, 65536 - 65436 gives 100.
  const off_type position = here - static_cast<off_type>(egptr() - gptr());
  off_type target = off;
  if (dir == std::ios_base::cur) {
    // tellg arrives as offset 0 from the current place; it is answered without a seek, and the
    // buffered bytes are kept.
    if (off == 0) return pos_type(position);
    target = position + off;
  } else if (dir == std::ios_base::end) {
    const off_type end = ::lseek(fd, 0, SEEK_END);
    if (end < 0) return pos_type(off_type(-1));
    target = end + off;
  }
  if (::lseek(fd, target, SEEK_SET) < 0) return pos_type(off_type(-1));
  // Emptying the get area makes the next read call underflow, which fetches from target instead of
  // serving old bytes.
  setg(data_, data_, data_);
  return pos_type(target);
}

InputFile::Buffer::pos_type InputFile::Buffer::seekpos(pos_type pos, std::ios_base::openmode mode) {
  return seekoff(off_type(pos), std::ios_base::beg, mode);
}

LineReader::LineReader(std::istream& in, std::size_t maxLength)
    : in_(in), maxLength_(maxLength), buffer_(std::min<std::size_t>(maxLength + 2, std::size_t{1} << 16)) {}

LineReader::Status LineReader::next(std::string& line) {
  line.clear();
  if (in_.bad()) return Status::kFailed;
  if (in_.eof()) return Status::kEnd;
  bool any = false;
  while (true) {
    // A chunk at a time, never more than one character past maxLength: that
    // one tells a long line from one that fits exactly.
    const std::size_t room = std::min(buffer_.size(), maxLength_ + 2 - line.size());
    // getline stores at most room - 1 characters plus a null. With maxLength 5 the first room is
    // 7, so a sixth character can arrive and show the line is too long. Later rounds have
    // line.size() <= maxLength, so room stays at least 2.
    in_.getline(buffer_.data(), static_cast<std::streamsize>(room));
    if (in_.bad()) return Status::kFailed;
    const auto extracted = static_cast<std::size_t>(in_.gcount());  // with the '\n'
    // An empty line still extracts its '\n', so zero means the end of the input or a stream that
    // had already failed.
    if (extracted == 0 && !any) return in_.eof() ? Status::kEnd : Status::kFailed;
    any = true;
    const bool full = in_.fail() && !in_.eof();  // stopped with the chunk full
    // "ab" with its '\n' extracts 3 and stores 2; a last line "ab" without one extracts 2 and
    // stores 2.
    const std::size_t stored = full || in_.eof() ? extracted : extracted - 1;
    line.append(buffer_.data(), stored);
    if (line.size() > maxLength_) break;
    if (!full) {
      ++lineNumber_;
      return Status::kLine;
    }
    // A full chunk sets failbit, and getline would extract nothing more while it stays set.
    in_.clear(in_.rdstate() & ~std::ios::failbit);
  }
  ++lineNumber_;
  return Status::kTooLong;
}

bool dropByteOrderMark(std::string& line) {
  if (line.compare(0, kByteOrderMark.size(), kByteOrderMark) != 0) return false;
  line.erase(0, kByteOrderMark.size());
  return true;
}

bool DataLines::next(std::string& line) {
  // Replay order matters: held blanks first, then the line or exception that followed them. Lines
  // "", "", "  ", "B" are held as runs (0,2), (2,1) with "B" pending.
  if (!blanks_.empty()) {
    auto& [length, count] = blanks_.front();
    line.assign(length, ' ');
    if (--count == 0) blanks_.pop_front();
    ++lineNumber_;
    return true;
  }
  if (pending_) {
    pending_ = false;
    line = std::move(pendingLine_);
    ++lineNumber_;
    return true;
  }
  if (pendingError_) {
    ended_ = true;
    std::rethrow_exception(std::exchange(pendingError_, nullptr));
  }
  if (ended_ || !source_(line)) {
    ended_ = true;
    return false;
  }
  // The mark is dropped before the blank test, so a first line holding just the mark counts as
  // blank.
  if (first_) {
    first_ = false;
    byteOrderMark_ = dropByteOrderMark(line);
  }
  if (!blank(line)) {
    ++lineNumber_;
    return true;
  }
  // A blank line: a record only when a line that is not blank follows.
  blanks_.emplace_back(line.size(), 1);
  long long held = 1;
  for (std::string ahead;;) {
    try {
      if (!source_(ahead)) {
        blanks_.clear();
        blankLinesAtEnd_ = held;
        ended_ = true;
        return false;
      }
    } catch (...) {
      // The exception waits until the held blanks have been returned.
      pendingError_ = std::current_exception();
      break;
    }
    if (!blank(ahead)) {
      pendingLine_ = std::move(ahead);
      pending_ = true;
      break;
    }
    ++held;
    if (blanks_.back().first == ahead.size())
      ++blanks_.back().second;
    else
      blanks_.emplace_back(ahead.size(), 1);
  }
  // blanks_ is not empty here, so this call returns from the first branch and goes no deeper.
  return next(line);
}

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up would compare below 0x20; unsigned, they pass
    // unchanged, so UTF-8 text stays readable. A tab becomes \x09.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      static const char* hex = "0123456789abcdef";
      out += "\\x";
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace velk::records

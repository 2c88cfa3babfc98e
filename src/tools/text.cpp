// Text helpers, input files opened as velk opens its own, and files written
// whole or not at all.
#include "tools/text.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <velk/velk.hpp>

#include "cli/output_file.hpp"

namespace velk::tools {

bool equalsIgnoreCase(std::string_view a, std::string_view b) { return lower(a) == lower(b); }

// An empty needle is found in every haystack.
bool containsIgnoreCase(std::string_view haystack, std::string_view needle) {
  return lower(haystack).find(lower(needle)) != std::string::npos;
}

std::string shortened(std::string_view text, std::size_t maxCharacters) {
  std::size_t characters = 0, cut = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // inside a character
    if (characters + 1 == maxCharacters) cut = i;
    if (++characters > maxCharacters) return std::string(text.substr(0, cut)) + "\xE2\x80\xA6";
  }
  return std::string(text);
}

std::size_t invalidUtf8At(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned c = byte(i);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = 0;
    unsigned lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    // C0 and C1 could only begin overlong forms, so they fall through to the rejection below, as
    // do stray continuation bytes and F5 to FF.
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      if (c == 0xE0) lo = 0xA0;  // no overlong forms
      if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
      return i;
    }
    for (std::size_t k = 1; k <= n; ++k) {
      // A broken or cut-off sequence is reported at its lead byte, not at the byte where it
      // breaks.
      if (i + k >= text.size()) return i;
      const unsigned b = byte(i + k);
      if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return i;
    }
    i += n + 1;
  }
  return std::string_view::npos;
}

std::string validUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t bad = invalidUtf8At(text);
    if (bad == std::string_view::npos) {
      out.append(text);
      break;
    }
    out.append(text.substr(0, bad));
    out += "\xEF\xBF\xBD";
    // Only one byte is dropped, so a good character right after a broken lead byte survives. A
    // cut-off E2 82 at the end therefore becomes two replacement characters.
    text.remove_prefix(bad + 1);
  }
  return out;
}

std::string latin1ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      // E9 gives C0 | 3 = C3 here, then 80 | 29 = A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::optional<long long> parseWholeNumber(std::string_view text) {
  text = trim(text);
  const std::size_t point = text.find('.');
  if (point != std::string_view::npos) {
    const std::string_view fraction = text.substr(point + 1);
    // "109.0" goes on as "109", while ".0", "109." and "109.5" are refused.
    if (point == 0 || fraction.empty() || fraction.find_first_not_of('0') != std::string_view::npos)
      return std::nullopt;
    text = text.substr(0, point);
  }
  return parseInteger(text);
}

std::string shortest(double v) {
  if (std::isnan(v)) return "NA";
  char buf[64];
  const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  std::string s(buf, ptr);
  if (s == "-0") s = "0";
  return s;
}

namespace {

std::string reason(int error) { return std::strerror(error); }

}  // namespace

void checkOutputName(const std::string& path) {
  // Nothing at the name (or no folder for it): the write says why it fails.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return;
  try {
    cli::checkOutputName(path, path);
  } catch (const velk::Error& e) {
    throw ToolError(e.what());
  }
}

namespace {

namespace fs = std::filesystem;

// This machine's name as it goes into a temporary name: letters, digits,
// dots and hyphens.
std::string hostTag() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return "localhost";
  std::string host(buf);
  if (host.size() > 64) host.resize(64);
  for (char& c : host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') c = '_';
  return host;
}

std::string folderOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? "." : parent.string();
}

// The process that made a hidden temporary name of this machine, or 0 when
// the name is not one (".NAME.partial-HOST-PID-SERIAL").
long long makerOf(const std::string& name, const std::string& host) {
  if (name.empty() || name[0] != '.') return 0;
  const std::size_t at = name.rfind(".partial-");
  if (at == std::string::npos) return 0;
  std::string rest = name.substr(at + 9);
  long long numbers[2] = {};
  for (long long& n : numbers) {
    const std::size_t dash = rest.rfind('-');
    if (dash == std::string::npos) return 0;
    const auto v = parseInteger(rest.substr(dash + 1));
    if (!v || *v < 0 || rest.substr(dash + 1).find_first_not_of("0123456789") != std::string::npos) return 0;
    n = *v;
    rest.resize(dash);
  }
  return rest == host ? numbers[1] : 0;
}

bool alive(long long pid) {
  if (pid <= 0 || pid > INT32_MAX) return true;  // not ours to judge
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  // A process killed but not yet waited for is a zombie: it writes nothing
  // more. (Where /proc cannot tell, the process counts as alive.)
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

}  // namespace

void syncFolder(const std::string& dir) {
  const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d >= 0) {
    ::fsync(d);
    ::close(d);
  }
}

void syncFileSystem(const std::string& dir) {
  const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0) throw ToolError(dir + ": cannot be written: " + reason(errno));
  const int status = ::syncfs(d);
  const int e = errno;
  ::close(d);
  if (status != 0) throw ToolError(dir + ": cannot be written: " + reason(e));
}

int removeDeadPartials(const std::string& dir) {
  const std::string host = hostTag();
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return 0;
  std::vector<std::string> dead;
  while (const dirent* e = ::readdir(d)) {
    const long long pid = makerOf(e->d_name, host);
    if (pid != 0 && pid != ::getpid() && !alive(pid)) dead.emplace_back(e->d_name);
  }
  ::closedir(d);
  int removed = 0;
  for (const std::string& name : dead) {
    std::error_code ignored;
    if (fs::remove_all(fs::path(dir.empty() ? "." : dir) / name, ignored) > 0) ++removed;
  }
  return removed;
}

std::string partialName(const std::string& path, long long serial) {
  // The file's own name, cut so that the hidden name stays within the
  // system's limit of 255 bytes.
  const std::string name(utf8Prefix(fs::path(path).filename().string(), 120));
  return (fs::path(folderOf(path)) /
          ("." + name + ".partial-" + hostTag() + "-" + std::to_string(::getpid()) + "-" + std::to_string(serial)))
      .string();
}

std::string FileBatch::hiddenName(const std::string& path) { return partialName(path, names_++); }

FileBatch::~FileBatch() {
  for (const Staged& s : staged_)
    if (!s.placed) ::unlink(s.temporary.c_str());
}

void FileBatch::stage(const std::string& path, std::string_view text) {
  checkOutputName(path);
  const std::string folder = folderOf(path);
  if (writing_ == Writing::kAlone && std::find(swept_.begin(), swept_.end(), folder) == swept_.end()) {
    swept_.push_back(folder);
    removeDeadPartials(folder);
  }
  // A hidden name of this process beside the file, made afresh (O_EXCL) so
  // that nothing else is ever written over.
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = hiddenName(path);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && (errno != EEXIST || attempt > 100)) throw ToolError(path + ": cannot be written: " + reason(errno));
  }
  staged_.push_back({temporary, path, "", false});
  const auto fail = [&](int error) {
    ::close(fd);
    throw ToolError(path + ": cannot be written: " + reason(error));
  };
  // A file replaced keeps its permissions (a private table stays private).
  struct stat old {};
  if (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::fchmod(fd, old.st_mode & 0777) != 0) fail(errno);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (writing_ != Writing::kStaged && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) fail(errno);
  if (::close(fd) != 0 && errno != EINTR) throw ToolError(path + ": cannot be written: " + reason(errno));
}

void FileBatch::remove(const std::string& path) { removals_.push_back({path, "", false}); }

void FileBatch::rollBack() {
  for (auto s = staged_.rbegin(); s != staged_.rend(); ++s) {
    if (s->placed) {
      if (s->previous.empty())
        ::unlink(s->final.c_str());
      else
        ::rename(s->previous.c_str(), s->final.c_str());
      s->placed = false;
    } else if (!s->previous.empty()) {
      // The old file was moved aside (no hard link) and the new one never
      // came: put it back, unless the link left it in place.
      struct stat st {};
      if (::lstat(s->final.c_str(), &st) != 0)
        ::rename(s->previous.c_str(), s->final.c_str());
      else
        ::unlink(s->previous.c_str());
    }
    s->previous.clear();
  }
  for (auto r = removals_.rbegin(); r != removals_.rend(); ++r)
    if (r->moved) {
      ::rename(r->hidden.c_str(), r->path.c_str());
      r->moved = false;
    }
}

void FileBatch::commit() {
  // Every name first, so that a name in the way stops the set before any
  // file of it moves.
  for (const Staged& s : staged_) checkOutputName(s.final);
  try {
    for (Removal& r : removals_) {
      struct stat st {};
      if (::lstat(r.path.c_str(), &st) != 0) {
        if (errno == ENOENT) continue;
        throw ToolError(r.path + ": cannot be removed: " + reason(errno));
      }
      for (int attempt = 0;; ++attempt) {
        r.hidden = hiddenName(r.path);
        struct stat taken {};
        if (::lstat(r.hidden.c_str(), &taken) == 0 && attempt < 100) continue;
        if (::rename(r.path.c_str(), r.hidden.c_str()) != 0)
          throw ToolError(r.path + ": cannot be removed: " + reason(errno));
        break;
      }
      r.moved = true;
    }
    for (Staged& s : staged_) {
      // The file replaced stays under a hidden name (a second link, so that
      // its name is never empty) until the whole set is in place.
      struct stat st {};
      if (::lstat(s.final.c_str(), &st) == 0) {
        for (int attempt = 0;; ++attempt) {
          s.previous = hiddenName(s.final);
          if (::link(s.final.c_str(), s.previous.c_str()) == 0) break;
          if (errno == EEXIST && attempt < 100) continue;
          if (::rename(s.final.c_str(), s.previous.c_str()) == 0) break;
          const int e = errno;
          s.previous.clear();
          throw ToolError(s.final + ": cannot be written: " + reason(e));
        }
      }
      if (::rename(s.temporary.c_str(), s.final.c_str()) != 0)
        throw ToolError(s.final + ": cannot be written: " + reason(errno));
      s.placed = true;
    }
  } catch (...) {
    rollBack();
    throw;
  }
  std::vector<std::string> folders;
  for (const Staged& s : staged_) {
    if (!s.previous.empty()) ::unlink(s.previous.c_str());
    if (std::find(folders.begin(), folders.end(), folderOf(s.final)) == folders.end())
      folders.push_back(folderOf(s.final));
  }
  for (const Removal& r : removals_)
    if (r.moved) {
      std::error_code ignored;
      fs::remove_all(r.hidden, ignored);
    }
  staged_.clear();
  removals_.clear();
  // The renames reach the device with their folders.
  if (writing_ == Writing::kAlone)
    for (const std::string& f : folders) syncFolder(f);
}

void writeFile(const std::string& path, std::string_view text, Writing writing) {
  FileBatch batch(writing);
  batch.stage(path, text);
  batch.commit();
}

void makeFolder(const std::string& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir.empty() ? "." : dir, error);
  if (error) throw ToolError(dir + ": cannot create the folder: " + error.message());
  if (!std::filesystem::is_directory(dir.empty() ? "." : dir))
    throw ToolError(dir + ": cannot create the folder: a file of that name is in the way");
}

}  // namespace velk::tools

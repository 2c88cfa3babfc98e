// The run's output streams, its running files and how they take the place
// of the earlier run's.
#include "cli/run_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "cli/run_directory.hpp"
#include "cli/terminal_progress.hpp"
#include "core/run_data.hpp"
#include "records/run_layout.hpp"

namespace velk::cli {

using core::RunError;

using records::failedName;
using records::kCommitMarkerName;
using records::runningName;

namespace {

constexpr const char* kRunNames[] = {records::kRunLogName, records::kDetailLogName, records::kResultName};
constexpr const char* kLogNames[] = {records::kRunLogName, records::kDetailLogName};

bool regularFile(int dir, const std::string& name, struct stat* st = nullptr) {
  struct stat own {};
  struct stat& s = st ? *st : own;
  return ::fstatat(dir, name.c_str(), &s, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(s.st_mode);
}

// The process id of a result file's temporary name of earlier versions,
// "VELK25.DAT.partial.PID.N"; 0 for any other name.
long partialFileProcess(const char* entry) {
  const std::string prefix = std::string(records::kResultName) + ".partial.";
  if (std::strncmp(entry, prefix.c_str(), prefix.size()) != 0) return 0;
  const char* p = entry + prefix.size();
  long pid = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    pid = 10 * pid + (*p - '0');
    if (pid > INT_MAX) return 0;
  }
  if (*p != '.' || p == entry + prefix.size() || p[1] == '\0') return 0;
  for (++p; *p; ++p)
    if (*p < '0' || *p > '9') return 0;
  return pid;
}

}  // namespace

void tidyRunDirectory(const RunDirectory& dir) {
  const int d = dir.fd();
  if (regularFile(d, kCommitMarkerName)) {
    // A complete run was being put in place when it was killed: finish that.
    for (const char* name : kRunNames)
      if (regularFile(d, runningName(name)) && ::renameat(d, runningName(name).c_str(), d, name) != 0)
        throw RunError(dir.shown(name) + ": cannot be replaced (" + std::strerror(errno) + ") by " + runningName(name) +
                       ", the complete run that an earlier velk was putting in its place");
    dir.sync();
    ::unlinkat(d, kCommitMarkerName, 0);
    for (const char* name : kLogNames) ::unlinkat(d, failedName(name).c_str(), 0);
  } else {
    // A run killed while it worked: its logs are a failed run's.
    for (const char* name : kLogNames)
      if (regularFile(d, runningName(name)) &&
          ::renameat(d, runningName(name).c_str(), d, failedName(name).c_str()) != 0)
        ::unlinkat(d, runningName(name).c_str(), 0);
    if (regularFile(d, runningName(records::kResultName))) ::unlinkat(d, runningName(records::kResultName).c_str(), 0);
  }

  // Temporary result files of earlier versions, each named by its process:
  // removed only when that process is gone.
  const int listing = ::openat(d, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* entries = ::fdopendir(listing);
  if (!entries) {
    ::close(listing);
    return;
  }
  while (const dirent* e = ::readdir(entries)) {
    const long pid = partialFileProcess(e->d_name);
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH && regularFile(d, e->d_name))
      ::unlinkat(d, e->d_name, 0);
  }
  ::closedir(entries);
}

RunFiles::RunFiles(const RunDirectory& dir, std::ostream& console, TerminalProgress* progress, FilesWatch* watch)
    : watch_(watch), dir_(dir), console_(console), progress_(progress) {
  const int d = dir.fd();
  // Every name is checked before any file is touched.
  for (const char* name : kRunNames) {
    checkOutputNameAt(d, name, dir.shown(name));
    checkOutputNameAt(d, runningName(name), dir.shown(runningName(name)), false);
  }
  for (const char* name : kLogNames) checkOutputNameAt(d, failedName(name), dir.shown(failedName(name)), false);
  tidyRunDirectory(dir);

  OutputFile* files[] = {&log21_, &log23_, &result25_};
  try {
    for (int k = 0; k < 3; ++k) {
      const std::string running = runningName(kRunNames[k]);
      // What a tidy could not move is a killed run's too: never opened.
      if (regularFile(d, running)) ::unlinkat(d, running.c_str(), 0);
      // Messages name the file the run is writing as the file it becomes.
      *files[k] = OutputFile::create(d, running, dir.shown(kRunNames[k]));
      created_ = true;
      // A file the user has made private stays private when it is replaced.
      struct stat st {};
      if (regularFile(d, kRunNames[k], &st)) files[k]->setMode(st.st_mode & 07777);
    }
  } catch (...) {
    // Nothing was written: the files made so far go again.
    for (int k = 0; k < 3; ++k)
      if (files[k]->isOpen()) {
        files[k]->closeQuietly();
        ::unlinkat(d, runningName(kRunNames[k]).c_str(), 0);
      }
    done_ = true;
    throw;
  }
  if (watch_) {
    const std::lock_guard<std::mutex> hold(watch_->lock_);
    watch_->running_ = this;
  }
}

RunFiles::~RunFiles() { abandon(); }

void RunFiles::write(unsigned mask, std::string_view record) {
  // The console is someone's window on a long run: each record shows at once.
  if (mask & records::kConsole) {
    auto put = [&] {
      errno = 0;
      console_.write(record.data(), static_cast<std::streamsize>(record.size()));
      console_.put('\n');
      console_.flush();
    };
    if (progress_)
      progress_->aside(put);
    else
      put();
    if (!console_) {
      const int e = errno;
      throw RunError(std::string("standard output: cannot be written") +
                     (e != 0 ? std::string(" (") + writeError(e) + ")" : std::string()));
    }
  }
  // The logs line by line: what a stopped run leaves shows how far it got.
  for (auto [stream, file] : {std::pair{records::kLog21, &log21_}, std::pair{records::kLog23, &log23_}}) {
    if (!(mask & stream)) continue;
    file->write(record);
    file->write("\n");
    file->flush();
  }
  if (mask & records::kResult25) {
    result25_.write(record);
    result25_.write("\n");
  }
}

void RunFiles::finish() {
  if (watch_) {
    const std::lock_guard<std::mutex> hold(watch_->lock_);
    watch_->running_ = nullptr;
    watch_->committing_ = true;
  }
  const int d = dir_.fd();
  for (OutputFile* f : {&log21_, &log23_, &result25_}) {
    f->sync();
    f->close();
  }
  // The marker makes the three files the folder's run, all at once. It is
  // empty (a full disk can still hold it): what it says is its being there,
  // which the directory's sync puts on the device after the three files.
  const int m = ::openat(d, kCommitMarkerName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  if (m < 0) throw RunError(dir_.shown(kCommitMarkerName) + ": cannot be created (" + std::strerror(errno) + ")");
  ::close(m);
  dir_.sync();
  done_ = true;
  for (const char* name : {records::kDetailLogName, records::kResultName, records::kRunLogName})
    if (::renameat(d, runningName(name).c_str(), d, name) != 0)
      throw RunError(dir_.shown(name) + ": cannot be replaced (" + std::strerror(errno) +
                     "); the complete run's file is " + runningName(name) +
                     " beside it, which the next velk run puts in its place");
  dir_.sync();
  ::unlinkat(d, kCommitMarkerName, 0);
  // The logs of a failed run before this one belong to no run in the folder.
  for (const char* name : kLogNames) ::unlinkat(d, failedName(name).c_str(), 0);
}

void RunFiles::abandon() noexcept {
  if (done_) return;
  done_ = true;
  if (watch_) {
    // A watcher ending the process meanwhile holds the watch to the end.
    const std::lock_guard<std::mutex> hold(watch_->lock_);
    watch_->running_ = nullptr;
  }
  const int d = dir_.fd();
  // A marker made before a failing step of finish() never makes this run
  // the folder's.
  ::unlinkat(d, kCommitMarkerName, 0);
  for (OutputFile* f : {&log21_, &log23_, &result25_}) f->closeQuietly();
  if (!created_) return;
  abandonByName();
}

void RunFiles::abandonByName() const noexcept {
  const int d = dir_.fd();
  for (const char* name : kLogNames) ::renameat(d, runningName(name).c_str(), d, failedName(name).c_str());
  ::unlinkat(d, runningName(records::kResultName).c_str(), 0);
}

bool FilesWatch::endForStop() noexcept {
  lock_.lock();
  if (committing_) {
    lock_.unlock();
    return false;
  }
  if (running_) running_->abandonByName();
  return true;  // the watch stays held: the process ends now
}

}  // namespace velk::cli

#include "driver/run_files.hpp"

#include <cerrno>
#include <cstring>

#include "driver/progress.hpp"
#include "driver/run_data.hpp"
#include "records/run_layout.hpp"

namespace velk::driver {

std::string shownName(const std::filesystem::path& dir, const std::string& name) {
  if (dir.empty() || dir == ".") return name;
  return (dir / name).string();
}

namespace {
// The names are checked before the constructor opens anything.
const std::filesystem::path& checked(const std::filesystem::path& dir) {
  for (const char* name : {records::kRunLogName, records::kDetailLogName, records::kResultName})
    checkOutputName(dir / name, shownName(dir, name));
  return dir;
}
}  // namespace

RunFiles::RunFiles(const std::filesystem::path& dir, std::ostream& console, Progress* progress)
    : console_(console),
      progress_(progress),
      log21_(OutputFile::replace(checked(dir) / records::kRunLogName, shownName(dir, records::kRunLogName))),
      log23_(OutputFile::replace(dir / records::kDetailLogName, shownName(dir, records::kDetailLogName))),
      result25_(dir, records::kResultName, shownName(dir, records::kResultName)) {}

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
                     (e != 0 ? std::string(" (") + std::strerror(e) + ")" : std::string()));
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
  log21_.close();
  log23_.close();
  result25_.commit();
}

}  // namespace velk::driver

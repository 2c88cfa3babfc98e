#include "driver/run_files.hpp"

#include "driver/run_data.hpp"

namespace velk::driver {

namespace {
void openReplacing(std::ofstream& f, const std::filesystem::path& path) {
  f.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!f) throw RunError(path.filename().string() + ": cannot be created in " +
                         path.parent_path().string());
}

void put(std::ostream& o, std::string_view record) {
  o.write(record.data(), static_cast<std::streamsize>(record.size()));
  o.put('\n');
}
}  // namespace

RunFiles::RunFiles(const std::filesystem::path& dir, std::ostream& console) : console_(console) {
  openReplacing(log21_, dir / "VELK21.DAT");
  openReplacing(log23_, dir / "VELK23.DAT");
  openReplacing(result25_, dir / "VELK25.DAT");
}

RunFiles::~RunFiles() { flush(); }

void RunFiles::write(unsigned mask, std::string_view record) {
  // The console is someone's window on a long run: each record shows at once.
  if (mask & records::kConsole) {
    put(console_, record);
    console_.flush();
  }
  if (mask & records::kLog21) put(log21_, record);
  if (mask & records::kLog23) put(log23_, record);
  if (mask & records::kResult25) put(result25_, record);
}

void RunFiles::flush() {
  console_.flush();
  log21_.flush();
  log23_.flush();
  result25_.flush();
}

}  // namespace velk::driver

// The vote file's name field of a legislator (see member_names.hpp).
#include "runs/member_names.hpp"

#include "runs/text_input.hpp"

namespace velk::runs {

// Blanks at the ends go first, then each line end or tab inside becomes one blank, so a CR LF pair
// leaves two.
std::string oneLine(std::string_view s) {
  std::string out(trim(s));
  for (char& c : out)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return out;
}

std::string readableName(std::string_view baseName, std::string_view party, std::string_view state) {
  std::string name = oneLine(baseName);
  std::string inside;
  if (!party.empty()) inside = oneLine(party);
  if (!state.empty()) inside += (inside.empty() ? "" : " ") + oneLine(state);
  if (!inside.empty()) name += (name.empty() ? "(" : " (") + inside + ")";
  return name;
}

std::string nameField(std::string_view baseName, std::string_view party, std::string_view state, int width) {
  const auto w = static_cast<std::size_t>(width);
  std::string full = readableName(baseName, party, state);
  if (full.size() > w) {
    const std::string base = oneLine(baseName);
    // readableName begins with this same base, so what follows it is exactly the " (party state)"
    // part.
    const std::string suffix = full.substr(base.size());
    // With width 12, "SESSIONS (R AL)" has a suffix of 7 bytes; 5 remain for the base, giving
    // "SESSI (R AL)".
    if (suffix.size() + 1 < w) {
      std::string cut(utf8Prefix(base, w - suffix.size()));
      while (!cut.empty() && (cut.back() == ' ' || cut.back() == ',')) cut.pop_back();
      full = cut + suffix;
    } else {
      full = std::string(utf8Prefix(full, w));
    }
  }
  // Pads short names, and cuts that ended early at a character or lost a trailing blank or comma.
  full.resize(w, ' ');
  return full;
}

}  // namespace velk::runs

// The columns of a long table of votes, found by name: the one rule of
// velk-import long's votes and of the R and Python packages' long tables.
#include <velk/velk.hpp>

#include <array>
#include <string>

#include "api/plain_text.hpp"

namespace velk {
namespace {

struct Role {
  const char* what;  // as a message names the role
  std::array<const char*, 3> names;
  int LongTableColumns::*column;
  bool required;
};

constexpr std::array<Role, 5> kRoles = {{
    {"legislator", {"legislator", "icpsr", nullptr}, &LongTableColumns::legislator, true},
    {"roll call", {"rollcall", "roll_call", "rollnumber"}, &LongTableColumns::rollCall, true},
    {"vote", {"vote", "cast_code", nullptr}, &LongTableColumns::vote, true},
    {"congress", {"congress", nullptr, nullptr}, &LongTableColumns::congress, false},
    {"name", {"name", "bioname", nullptr}, &LongTableColumns::name, false},
}};

// The columns by role; `clash` names the first role two columns take.
LongTableColumns findColumns(const std::vector<std::string>& header, std::string* clash) {
  LongTableColumns found;
  for (std::size_t k = 0; k < header.size(); ++k) {
    const std::string cell = api::lowered(api::trimmed(header[k]));
    for (const Role& role : kRoles)
      for (const char* name : role.names) {
        if (name == nullptr || cell != name) continue;
        int& column = found.*role.column;
        if (column >= 0 && clash != nullptr && clash->empty())
          *clash = "columns " + std::string(api::trimmed(header[static_cast<std::size_t>(column)])) + " and " +
                   std::string(api::trimmed(header[k])) + " both name the " + role.what + "; keep one";
        if (column < 0) column = static_cast<int>(k);
      }
  }
  return found;
}

}  // namespace

LongTableColumns longTableColumns(const std::vector<std::string>& header, std::string_view where) {
  std::string clash;
  const LongTableColumns found = findColumns(header, &clash);
  if (!clash.empty()) throw InputError(std::string(where) + ": " + clash);
  for (const Role& role : kRoles) {
    if (!role.required || found.*role.column >= 0) continue;
    std::string names;
    for (const char* name : role.names)
      if (name != nullptr) names += std::string(names.empty() ? "" : " or ") + name;
    throw InputError(std::string(where) + ": expected a column named " + names + " (any case), for the " + role.what);
  }
  return found;
}

bool isLongTableHeader(const std::vector<std::string>& header) {
  const LongTableColumns found = findColumns(header, nullptr);
  return found.legislator >= 0 && found.rollCall >= 0 && found.vote >= 0;
}

}  // namespace velk

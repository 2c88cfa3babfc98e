// The name of a legislator as velk-import writes it into the vote file's
// name field, and so as the run folder's reader matches members.csv against
// that field: the source's name with party and state in parentheses, cut to
// the field's width so that the party and state stay whole.
#pragma once

#include <string>
#include <string_view>

namespace velk::runs {

// A name for one fixed-width field of one line: blanks around it removed,
// line ends and tabs made blanks.
std::string oneLine(std::string_view s);

// The readable name: the name with party and state in parentheses where
// known ("SESSIONS (R AL)").
std::string readableName(std::string_view name, std::string_view party, std::string_view state);

// The name field of the vote file: the readable name in exactly width bytes,
// blank-padded; a longer name is cut inside its first part so that the party
// and state stay whole, and never inside a multi-byte character.
std::string nameField(std::string_view name, std::string_view party, std::string_view state, int width);

}  // namespace velk::runs

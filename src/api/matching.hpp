// Legislators matched across results, vote tables and configurations: by
// name, blanks at either end ignored; by row when a table has no names.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <velk/place.hpp>
#include <velk/velk.hpp>

namespace velk::api {

// A name with the blanks at either end removed.
std::string trimmedName(std::string_view name);

// The rows of a list of names, by trimmed name. A blank name matches
// nothing; a name the list holds twice is refused when it is looked up.
class NameIndex {
 public:
  //   names  in  the list
  //   what   in  what the list is, for messages ("turn: reference")
  NameIndex(const std::vector<std::string>& names, std::string what);
  // The row of `name`, or -1. Throws InputError when the list holds it twice.
  int find(std::string_view name) const;

 private:
  std::unordered_map<std::string, int> rows_;  // -2: held twice
  std::string what_;
};

// matchRows: the rows of new votes matched to a result's placed legislators.
//
//   result  in  the result
//   votes   in  the new votes: by name, or by row when they carry no name
//   what    in  the call, for messages ("placeRollCalls")
//
// A row whose legislator is not in the result, or whom it did not place, is
// -1 with a note; two rows of one legislator, and a table without names of a
// different row count, are refused. Throws InputError when no row matches.
Matching matchRows(const Result& result, const Votes& votes, const std::string& what);

}  // namespace velk::api

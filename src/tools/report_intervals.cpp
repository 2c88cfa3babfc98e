// Per-legislator intervals for the explorer (see report_intervals.hpp).
#include "tools/report_intervals.hpp"

#include <cmath>
#include <fstream>
#include <map>

#include "tools/csv.hpp"
#include "tools/text.hpp"

namespace velk::tools {

// Turns the header into a list of targets, one per recognised value column, then sends each data
// row's cells through that list into the entry of the kept legislator whom input_row leads to. The
// result is in the order of run.legislators, whatever the order of the table. A legislator without
// a row keeps known false and NaN values. The first bad row ends the reading with a ToolError, so
// no partial result is returned.
std::vector<LegislatorInterval> readIntervals(const RunFolder& run, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ToolError(path + ": cannot be opened; expected a table of intervals");
  CsvReader csv(in, path, ',');
  std::vector<std::string> header, cells;
  if (!csv.next(header)) throw ToolError(path + ":1: expected a header row");
  // Zero stands for a one-dimensional run: the se, lo and hi columns then match nothing and only
  // the rank bounds are taken. With more dimensions the rank columns are ignored instead.
  const int dims = run.oneDimensional() ? 0 : run.control.nDims;
  // Where each value goes: the column of input_row, and per value column
  // the vector and dimension it fills.
  int rowColumn = -1;
  // For example, a header lo2 in third place becomes {2, 'l', 1}, both numbers counted from 0.
  struct Target {
    int column;
    char kind;  // 's', 'l', 'h' per dimension; 'a', 'b' the rank bounds
    int dim;
  };
  std::vector<Target> targets;
  for (std::size_t k = 0; k < header.size(); ++k) {
    const std::string name(trim(header[k]));
    const int column = static_cast<int>(k);
    if (name == "input_row") rowColumn = column;
    if (name == "rank_lo" && dims == 0) targets.push_back({column, 'a', 0});
    if (name == "rank_hi" && dims == 0) targets.push_back({column, 'b', 0});
    for (int d = 1; d <= dims; ++d)
      for (const auto& [prefix, kind] : {std::pair{"se", 's'}, std::pair{"lo", 'l'}, std::pair{"hi", 'h'}})
        if (name == prefix + std::to_string(d)) targets.push_back({column, kind, d - 1});
  }
  if (rowColumn < 0) throw ToolError(path + ":1: expected a column named input_row (the line of the vote file)");

  std::vector<LegislatorInterval> out(run.legislators.size());
  // Sized before any row is read, since the switch below indexes these vectors by t.dim unchecked.
  for (LegislatorInterval& v : out) v.se = v.lo = v.hi = std::vector<double>(static_cast<std::size_t>(dims), NAN);
  std::map<long long, int> seen;
  while (csv.next(cells)) {
    // A row shorter than the header gives empty text for its absent cells, so those values count
    // as not given.
    const auto cell = [&](int column) { return column < static_cast<int>(cells.size()) ? std::string(trim(cells[static_cast<std::size_t>(column)])) : std::string(); };
    const std::optional<long long> row = parseWholeNumber(cell(rowColumn));
    if (!row || *row < 1 || *row > static_cast<long long>(run.keptRowOfInput.size()))
      throw ToolError(csv.where() + ": input_row '" + cell(rowColumn) + "' is not a row of the vote file (1 to " +
                      std::to_string(run.keptRowOfInput.size()) + ")");
    // Comes before the test for screened-out legislators, so a repeated row of one of them is
    // refused too.
    if (const auto [it, fresh] = seen.emplace(*row, csv.line()); !fresh)
      throw ToolError(csv.where() + ": input_row " + std::to_string(*row) + " is given twice (also on line " +
                      std::to_string(it->second) + ")");
    // Both numbers count from 1, and 0 marks a screened-out row: if input_row 7 maps to 5, out[4]
    // is filled.
    const int kept = run.keptRowOfInput[static_cast<std::size_t>(*row - 1)];
    if (kept == 0) continue;
    LegislatorInterval& v = out[static_cast<std::size_t>(kept - 1)];
    // Set even when every value in the row is NA, so known does not promise finite bounds.
    v.known = true;
    for (const Target& t : targets) {
      const std::string text = cell(t.column);
      double value = NAN;
      if (!text.empty() && text != "NA") {
        const std::optional<double> parsed = parseReal(text);
        if (!parsed) throw ToolError(csv.where() + ": column " + header[static_cast<std::size_t>(t.column)] +
                                     ": expected a number or NA, found '" + text + "'");
        value = *parsed;
      }
      switch (t.kind) {
        case 's': v.se[static_cast<std::size_t>(t.dim)] = value; break;
        case 'l': v.lo[static_cast<std::size_t>(t.dim)] = value; break;
        case 'h': v.hi[static_cast<std::size_t>(t.dim)] = value; break;
        case 'a': v.rankLo = value; break;
        default: v.rankHi = value; break;
      }
    }
  }
  return out;
}

}  // namespace velk::tools

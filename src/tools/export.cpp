#include "tools/export.hpp"

#include "tools/csv.hpp"
#include "tools/text.hpp"

namespace velk::tools {
namespace {

// members.csv columns that legislators.csv carries, and their names there.
std::vector<std::pair<std::string, std::string>> memberColumns(const RunFolder& run) {
  std::vector<std::pair<std::string, std::string>> out;
  bool any = false;
  for (const auto& m : run.members) any = any || m.has_value();
  if (!any) return out;
  for (const std::string& c : run.memberColumns) {
    if (c == "kept_row") continue;  // the same as row
    out.emplace_back(c, c == "row" ? "input_row" : c == "name" ? "full_name" : c);
  }
  return out;
}

}  // namespace

int yeaSide(const RollCallResult& r) {
  if (r.highCode == 1 && r.lowCode != 1) return 1;
  if (r.lowCode == 1 && r.highCode != 1) return -1;
  return 0;
}

std::string legislatorsCsv(const RunFolder& run) {
  const auto extra = memberColumns(run);
  std::string out = "row,name,errors,votes,correct";
  if (run.oneDimensional()) {
    out += ",rank";
  } else {
    out += ",distance";
    for (int k = 1; k <= run.control.nDims; ++k) out += ",dim" + std::to_string(k);
  }
  for (const auto& [from, to] : extra) out += "," + csvField(to);
  out += "\n";
  for (std::size_t i = 0; i < run.legislators.size(); ++i) {
    const LegislatorResult& l = run.legislators[i];
    out += std::to_string(l.row) + "," + csvField(l.name) + "," + std::to_string(l.errors) + "," +
           std::to_string(l.votes) + "," + shortest(l.correct) + "," + shortest(l.measure);
    for (double x : l.coords) out += "," + shortest(x);
    for (const auto& [from, to] : extra) {
      const std::string v = run.memberValue(i, from);
      out += "," + (v.empty() ? std::string("NA") : csvField(v));
    }
    out += "\n";
  }
  return out;
}

std::string rollCallsCsv(const RunFolder& run) {
  std::string out = "row,position,yeas,nays,errors,pre,polarity";
  if (run.oneDimensional()) {
    out += ",cut_rank";
  } else {
    out += ",cut";
    for (int k = 1; k <= run.control.nDims; ++k) out += ",normal" + std::to_string(k);
    out += ",legislators_below,legislators_above";
  }
  for (const std::string& c : run.labelColumns) out += "," + csvField(c);
  out += "\n";
  for (const RollCallResult& r : run.rollCalls) {
    const int side = yeaSide(r);
    out += std::to_string(r.row) + "," + std::to_string(r.position) + "," + std::to_string(r.yeas) + "," +
           std::to_string(r.nays) + "," + std::to_string(r.errors) + "," + shortest(r.pre) + "," +
           (side == 0 ? std::string("NA") : std::to_string(side)) + "," + shortest(r.cut);
    for (double x : r.normal) out += "," + shortest(x);
    if (!run.oneDimensional()) out += "," + std::to_string(r.below) + "," + std::to_string(r.above);
    if (!run.labelColumns.empty()) {
      const auto it = run.rollCallLabels.find(r.position);
      for (std::size_t k = 0; k < run.labelColumns.size(); ++k)
        out += "," + (it == run.rollCallLabels.end() || k >= it->second.size() ? std::string("NA")
                                                                                : csvField(it->second[k]));
    }
    out += "\n";
  }
  return out;
}

}  // namespace velk::tools

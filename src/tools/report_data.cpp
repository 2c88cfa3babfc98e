// The data the explorer page carries (see report_data.hpp).
#include "tools/report_data.hpp"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "tools/export.hpp"
#include "tools/report.hpp"
#include "tools/text.hpp"

namespace velk::tools {
namespace {

// Turns a run into the two strings the page carries: a JSON object and a compressed block of
// votes. Legislators and roll calls are written as one array per field, and the same index means
// the same legislator or roll call throughout its object. The votes alone are stored in another
// order, along the first dimension, and the JSON carries that order so that a reader can undo it.
// Numbers that are not finite become null, since JSON has no form for them.
std::string number(double v) { return std::isfinite(v) ? shortest(v) : "null"; }

// item must return finished JSON text, because nothing is quoted or escaped here; strings have to
// come through jsonString. An empty vector gives "[]".
template <class T, class F>
std::string array(const std::vector<T>& values, F item) {
  std::string out = "[";
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (k) out += ',';
    out += item(values[k]);
  }
  return out + "]";
}

// One field of every legislator or roll call.
template <class Item, class F>
std::string column(const std::vector<Item>& items, F field) {
  return array(items, field);
}

// Unlike std::to_string this is not overloaded, so its bare name can be handed to array.
std::string integer(long long v) { return std::to_string(v); }

// Writes the members in the order they are added and does not look for a repeated key. The text
// starts as "{", so a length above 1 tells that a comma is due. done works on a copy and leaves
// the object open for more.
class Object {
 public:
  // The key is quoted here, but the value must already be JSON: adding a with 1 and b with 2 gives
  // {"a":1,"b":2}.
  Object& add(const std::string& key, const std::string& value) {
    text_ += (text_.size() > 1 ? "," : "") + jsonString(key) + ":" + value;
    return *this;
  }
  std::string done() const { return text_ + "}"; }

 private:
  std::string text_ = "{";
};

// The order of the legislators in the packed votes: along the first
// dimension (the ranks in one), so that a roll call's yeas and nays come in
// long runs that compress well.
std::vector<std::size_t> voteOrder(const RunFolder& run) {
  std::vector<std::size_t> along(run.legislators.size());
  std::iota(along.begin(), along.end(), 0);
  // A NaN compares false with everything and would break the ordering the sort relies on, so
  // values that are not finite, like missing coordinates, count as 0.
  const auto key = [&](std::size_t i) {
    const LegislatorResult& l = run.legislators[i];
    const double v = run.oneDimensional() ? l.measure : l.coords.empty() ? 0.0 : l.coords[0];
    return std::isfinite(v) ? v : 0.0;
  };
  // Keys 0.5, -0.2 and 0.1 give the order 1, 2, 0; equal keys stay in row order. This runs once
  // for the JSON and once for packing the votes, and both must get the same order or votes would
  // be shown for the wrong legislators.
  std::stable_sort(along.begin(), along.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
  return along;
}

std::string legislatorsJson(const RunFolder& run, const Groups& groups, const RunIntervals* intervals) {
  const std::vector<LegislatorResult>& ls = run.legislators;
  const bool fitted = run.fit.fitted;
  // Row numbers to iterate over, for the fields that are looked up by row and not found in the
  // legislator's own record.
  std::vector<std::size_t> index(ls.size());
  std::iota(index.begin(), index.end(), 0);
  Object o;
  o.add("count", integer(static_cast<long long>(ls.size())));
  o.add("field", column(ls, [](const LegislatorResult& l) { return jsonString(l.name); }));
  // Falls back to the name in the vote file when the members' table has none for this row.
  o.add("name", column(index, [&](std::size_t i) {
          const std::string full = run.memberValue(i, "name");
          return jsonString(full.empty() ? ls[i].name : full);
        }));
  o.add("inputRow", column(index, [&](std::size_t i) { return integer(run.inputRowOfKept[i]); }));
  // Without a fit there are no errors, and null keeps that apart from a true 0. Votes, measure and
  // coordinates are still written.
  o.add("errors", column(ls, [&](const LegislatorResult& l) { return fitted ? integer(l.errors) : "null"; }));
  o.add("votes", column(ls, [&](const LegislatorResult& l) { return integer(l.votes); }));
  o.add("correct", column(ls, [&](const LegislatorResult& l) { return fitted ? number(l.correct) : "null"; }));
  o.add("measure", column(ls, [](const LegislatorResult& l) { return number(l.measure); }));
  // All coordinates stand in one flat array, legislator after legislator: in two dimensions the
  // fourth legislator has elements 6 and 7. This holds only while each legislator has the same
  // number of coordinates.
  std::string coords = "[";
  for (std::size_t i = 0; i < ls.size(); ++i)
    for (double x : ls[i].coords) coords += (coords.size() > 1 ? "," : "") + number(x);
  o.add("coords", coords + "]");
  // Indexes into the names, colours and counts that groupsJson writes.
  o.add("group", array(groups.of, integer));
  // The members.csv columns a reader may want beside the name.
  Object members;
  for (const std::string& c : run.memberColumns) {
    // The name already has its own array above.
    if (c == "row" || c == "name" || c == "kept_row") continue;
    members.add(c, column(index, [&](std::size_t i) { return jsonString(run.memberValue(i, c)); }));
  }
  o.add("members", members.done());
  // Entry t is the legislator whose vote stands at place t within each packed roll call.
  o.add("voteOrder", array(voteOrder(run), [](std::size_t i) { return integer(static_cast<long long>(i)); }));
  // Without intervals the key is left out altogether, so a reader has to test for it.
  if (intervals != nullptr && intervals->present) {
    // Per kept legislator; in more dimensions one value per dimension, row
    // after row. A legislator no replicate placed has no interval.
    const auto of = [&](std::size_t i) -> const LegislatorIntervalRow& { return intervals->ofKept(run, i); };
    // Takes a pointer to a member, so that one loop serves se, lo and hi; the layout is that of
    // the coordinates.
    const auto flat = [&](auto member) {
      std::string out = "[";
      for (std::size_t i : index)
        for (double x : of(i).*member) out += (out.size() > 1 ? "," : "") + number(x);
      return out + "]";
    };
    Object iv;
    // A 0 here tells the reader to ignore this legislator's other interval entries.
    iv.add("known", column(index, [&](std::size_t i) { return std::string(of(i).replicates > 0 ? "1" : "0"); }));
    iv.add("replicates", column(index, [&](std::size_t i) { return integer(of(i).replicates); }));
    if (run.oneDimensional()) {
      iv.add("rankLo", column(index, [&](std::size_t i) { return number(of(i).rankLo); }));
      iv.add("rankHi", column(index, [&](std::size_t i) { return number(of(i).rankHi); }));
    } else {
      iv.add("se", flat(&LegislatorIntervalRow::se));
      iv.add("lo", flat(&LegislatorIntervalRow::lo));
      iv.add("hi", flat(&LegislatorIntervalRow::hi));
    }
    o.add("intervals", iv.done());
  }
  return o.done();
}

std::string rollCallsJson(const RunFolder& run, const VoteClasses& votes) {
  const std::vector<RollCallResult>& rs = run.rollCalls;
  const bool fitted = run.fit.fitted;
  Object o;
  o.add("count", integer(static_cast<long long>(rs.size())));
  // Labels are looked up by the roll call's position among those read, not by its row among those
  // kept.
  o.add("label", column(rs, [&](const RollCallResult& r) { return jsonString(run.rollCallLabel(r.position)); }));
  o.add("position", column(rs, [](const RollCallResult& r) { return integer(r.position); }));
  o.add("yeas", column(rs, [](const RollCallResult& r) { return integer(r.yeas); }));
  o.add("nays", column(rs, [](const RollCallResult& r) { return integer(r.nays); }));
  o.add("errors", column(rs, [&](const RollCallResult& r) { return fitted ? integer(r.errors) : "null"; }));
  o.add("pre", column(rs, [&](const RollCallResult& r) { return fitted ? number(r.pre) : "null"; }));
  o.add("side", column(rs, [&](const RollCallResult& r) { return integer(fitted ? yeaSide(r) : 0); }));
  o.add("cut", column(rs, [&](const RollCallResult& r) { return fitted ? number(r.cut) : "null"; }));
  // In one dimension the cuts come from the classification, which places them anew; the record's
  // own cut is still written above. In more dimensions the normals are flat like the coordinates,
  // and without a fit each component becomes a null so that the indexes still hold.
  if (run.oneDimensional()) {
    o.add("cutAt", array(votes.cutRanks, number));
  } else {
    std::string normals = "[";
    for (const RollCallResult& r : rs)
      for (double x : r.normal) normals += (normals.size() > 1 ? "," : "") + (fitted ? number(x) : "null");
    o.add("normal", normals + "]");
  }
  // The roll calls screened out before the scaling, by the labels an
  // address may give them.
  std::vector<int> screened;
  // A kept row of 0 marks a roll call that was dropped: kept rows 1, 0, 2 give position 2 alone.
  // The bounds test comes first, as the number read might exceed the table's length.
  for (int p = 1; p <= run.rollCallsRead; ++p)
    if (static_cast<std::size_t>(p - 1) < run.keptRowOfPosition.size() &&
        run.keptRowOfPosition[static_cast<std::size_t>(p - 1)] == 0)
      screened.push_back(p);
  Object out;
  out.add("label", array(screened, [&](int p) { return jsonString(run.rollCallLabel(p)); }));
  out.add("position", array(screened, integer));
  o.add("screened", out.done());
  o.add("labelColumns", array(run.labelColumns, [](const std::string& c) { return jsonString(c); }));
  std::string labels = "[";
  // One inner array per label column, each with an entry per kept roll call. A roll call without
  // labels, or with fewer than the columns, gets an empty string, so that all the arrays keep the
  // same length.
  for (std::size_t k = 0; k < run.labelColumns.size(); ++k) {
    labels += (k ? "," : "");
    labels += column(rs, [&](const RollCallResult& r) {
      const auto it = run.rollCallLabels.find(r.position);
      return jsonString(it == run.rollCallLabels.end() || k >= it->second.size() ? "" : it->second[k]);
    });
  }
  o.add("labels", labels + "]");
  return o.done();
}

std::string groupsJson(const Groups& g, const std::string& column) {
  Object o;
  o.add("column", jsonString(column));
  // Group names label the legend, the lanes and the tips: a name of
  // thousands of bytes is cut to what such a label can show.
  o.add("names", array(g.order, [](const std::string& s) { return jsonString(shortened(validUtf8(s), 48)); }));
  o.add("colours", array(g.colours, [](const std::string& s) { return jsonString(s); }));
  o.add("counts", array(g.counts, integer));
  o.add("other", integer(g.otherEntry));
  o.add("otherGroups", integer(g.otherGroups));
  return o.done();
}

}  // namespace

// The bytes are taken as unsigned, because as negative chars the bytes of non-ASCII characters
// would pass the test for control characters below. They are copied unchanged, as UTF-8.
std::string jsonString(const std::string& raw) {
  const std::string text = validUtf8(raw);
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      // JSON does not ask for this, but the text stands inside a script element, where a name
      // holding a closing script tag would end the block early. A JSON parser turns the escapes
      // back into the same characters.
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string zlibCompress(const std::string& bytes) {
  // Runs of one vote are what the votes have most of: the run-length
  // strategy packs them nearly as small as the full search, tens of times
  // faster (a 1879 x 21011 run: 7.7 MB in 0.4 s against 8.1 MB in 3.4 s).
  z_stream z{};
  // Window bits of 15 give a stream with the zlib header and checksum, not a raw or gzip one, and
  // the reader has to expect that form.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK)
    throw ToolError("the page's votes could not be compressed (zlib could not start)");
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
  // zlib counts in 32 bits: the input goes in by the gigabyte.
  constexpr std::size_t kChunk = std::size_t{1} << 30;
  std::size_t in = 0;
  int status = Z_OK;
  // Each pass offers at most 1 GiB, and the pass that reaches the end of the input asks for
  // Z_FINISH: 2.5 GiB goes in as 1, 1 and 0.5. Empty input finishes on the first pass. Any status
  // but Z_OK ends the loop.
  while (status == Z_OK) {
    const std::size_t take = std::min(kChunk, bytes.size() - in);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + in));
    z.avail_in = static_cast<uInt>(take);
    in += take;
    // total_out counts what has been written so far, so each pass continues where the last one
    // stopped.
    const std::size_t written = static_cast<std::size_t>(z.total_out);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + written);
    z.avail_out = static_cast<uInt>(std::min(kChunk, out.size() - written));
    status = deflate(&z, in == bytes.size() ? Z_FINISH : Z_NO_FLUSH);
    // Whatever the pass did not take is given again.
    in -= z.avail_in;
    if (status == Z_BUF_ERROR) status = Z_OK;
  }
  out.resize(static_cast<std::size_t>(z.total_out));
  // Freed before the status is tested, so that the throw below leaks nothing; total_out has been
  // read by then.
  deflateEnd(&z);
  if (status != Z_STREAM_END)
    throw ToolError("the page's votes could not be compressed (zlib status " + std::to_string(status) + ")");
  return out;
}

// Returns rows counted from 1, the closest vote first and ties in file order. A count above the
// number of roll calls returns them all, a count of 0 or less none.
std::vector<int> closestRollCalls(const RunFolder& run, int count) {
  std::vector<int> rows;
  std::vector<double> margin;
  for (const RollCallResult& r : run.rollCalls) {
    rows.push_back(r.row);
    const int total = r.yeas + r.nays;
    // The margin is the smaller side's share, from 0 to 0.5, so a larger value means a closer
    // vote: 52 to 48 gives 0.48 and 90 to 10 gives 0.1. A roll call without votes gets 0, which
    // avoids dividing by zero and puts it at the end with the unanimous ones.
    margin.push_back(total > 0 ? static_cast<double>(std::min(r.yeas, r.nays)) / total : 0.0);
  }
  std::vector<std::size_t> order(rows.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return margin[a] > margin[b]; });
  std::vector<int> out;
  for (std::size_t k = 0; k < order.size() && static_cast<int>(out.size()) < count; ++k) out.push_back(rows[order[k]]);
  return out;
}

ExplorerData explorerData(const RunFolder& run, const VoteClasses& votes, const Groups& groups,
                          const RunIntervals* intervals, const ExplorerChoices& choices) {
  const ControlFile& c = run.control;
  Object o;
  o.add("title", jsonString(c.title.empty() ? "velk run" : c.title));
  o.add("dims", integer(c.nDims));
  o.add("fitted", run.fit.fitted ? "true" : "false");
  std::vector<int> pair = choices.dims;
  // Anything but a pair means the default, dimensions 1 and 2. In one dimension that becomes 1 and
  // 1, written as [0,0].
  if (pair.size() != 2) pair = {1, std::min(2, c.nDims)};
  o.add("plot", "[" + integer(pair[0] - 1) + "," + integer(pair[1] - 1) + "]");
  o.add("openRollCall", integer(choices.openRollCall - 1));
  o.add("closest", array(choices.closest, [](int row) { return integer(row - 1); }));
  o.add("members", run.hasMembers() ? "true" : "false");
  o.add("cutoff", number(c.cutoff));
  o.add("groups", groupsJson(groups, choices.group));
  o.add("legislators", legislatorsJson(run, groups, intervals));
  o.add("rollCalls", rollCallsJson(run, votes));
  Object fit;
  // The figures below are written either way, so a reader must look at known before showing them.
  fit.add("known", run.fit.known ? "true" : "false");
  fit.add("errors", integer(run.fit.errors));
  fit.add("votes", integer(run.fit.votes));
  fit.add("correct", number(run.fit.correctShare));
  fit.add("apre", number(run.fit.apre));
  o.add("fit", fit.done());
  Object classes;
  classes.add("nearCut", integer(votes.nearCut));
  classes.add("settled", integer(votes.settled));
  classes.add("rollCallsDiffer", integer(votes.rollCallsDiffer));
  classes.add("legislatorsDiffer", integer(votes.legislatorsDiffer));
  o.add("classes", classes.done());

  ExplorerData out;
  out.json = o.done();
  // The votes in the legislators' vote order (see legislatorsJson).
  const std::vector<std::size_t> along = voteOrder(run);
  const std::size_t n = along.size();
  std::string bytes(votes.votes.size(), '\0');
  // Each roll call is a block of n bytes, and votes move only within their block. With n = 3 and
  // the order 2, 0, 1, bytes 3, 4 and 5 of the second roll call come from votes 5, 3 and 4.
  for (std::size_t j = 0; j < static_cast<std::size_t>(votes.rollCalls); ++j)
    for (std::size_t t = 0; t < n; ++t) bytes[j * n + t] = static_cast<char>(votes.votes[j * n + along[t]]);
  // Compressed bytes cannot stand in an HTML text, so they are coded last. A reader goes the other
  // way: base64, then zlib, then voteOrder.
  out.votes = base64(zlibCompress(bytes));
  return out;
}

}  // namespace velk::tools

// velk-plot: pictures of a finished run, drawn with cairo.
#pragma once

#include <string>
#include <vector>

#include "tools/boot_intervals.hpp"
#include "tools/run_folder.hpp"

namespace velk::tools {

enum class PlotKind {
  Configuration,  // the points of two dimensions in the unit circle, or in
                  // one dimension the ranks along the line
  Scree           // the leading eigenvalues of the starting configuration
};

enum class ImageFormat { Png, Svg, Pdf };

struct PlotOptions {
  int width = 0;                // 0: 800, or in proportion to height
  int height = 0;               // 0: 800 for a configuration in two or more dimensions, 500 in one, 600 for the scree
                                // (in proportion to width when that is given)
  std::string group = "party";  // members.csv column that colours the legislators
  std::vector<std::string> rollCalls;  // roll calls whose cuts are drawn, by their labels
                                       // (RunFolder::rollCallLabel) or as position:N
  int closest = 0;                     // and the cuts of this many closest votes
  std::string title;                   // empty: the run's title
  std::vector<int> dims;               // the two dimensions drawn (1-based); empty: 1 and 2
  // The bootstrap's 95% intervals, drawn as crosshairs through the points
  // (in one dimension as bars along the ranks); null: none.
  const RunIntervals* intervals = nullptr;
};

// The image format a file name asks for (.png, .svg, .pdf, any case).
// Throws UsageError for another extension.
ImageFormat formatOf(const std::string& path);

// The rows of the roll calls whose cuts a picture shows: the chosen ones in
// order, then the `closest` kept roll calls with the smallest difference
// between yeas and nays (ties by row). Throws UsageError for a label that
// names no roll call, or one that screening removed.
std::vector<int> chosenRollCalls(const RunFolder& run, const PlotOptions& options);

// The legislators' groups by the value of a members.csv column. The largest
// groups have their own colours, the two large US parties their customary
// ones and the others colours of a palette that stays distinct for
// colour-blind readers and is never used twice; groups beyond the palette
// (or beyond maxNamed) are drawn together as "other".
struct Groups {
  std::vector<int> of;               // per kept legislator: index into order
  std::vector<std::string> order;    // legend entries, largest group first; "" unknown
  std::vector<int> counts;           // legislators per entry
  std::vector<std::string> colours;  // "#rrggbb" per entry
  int otherEntry = -1;               // the entry that gathers the smaller groups, or -1
  int otherGroups = 0;               // how many groups it gathers
};
Groups legislatorGroups(const RunFolder& run, const std::string& column, int maxNamed = 10);

// Every text a picture shows, as a box in pixels (x, y the top left corner),
// for checks of the layout.
struct TextBox {
  double x = 0, y = 0, w = 0, h = 0;
  std::string text;
  bool cutLabel = false;  // the label of a roll call's cut
};
struct PlotLayout {
  int width = 0, height = 0;
  std::vector<TextBox> texts;
};

// Draws the picture into memory (the bytes of a PNG, SVG or PDF file).
//   notes   out  what the picture leaves out (a cut outside the circle, a
//                label without room), may be null
//   layout  out  the boxes of its texts, may be null
// Throws UsageError for a size or a pair of dimensions the run cannot have.
std::string drawPlot(const RunFolder& run, PlotKind kind, const PlotOptions& options, ImageFormat format,
                     std::vector<std::string>* notes = nullptr, PlotLayout* layout = nullptr);

// Frees the font and drawing caches that cairo and fontconfig keep for the
// life of the process; a command calls it once, after its last picture, so
// that leak checkers see a clean exit.
void releaseDrawingCaches();

}  // namespace velk::tools

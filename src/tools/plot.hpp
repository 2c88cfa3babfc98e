// velk-plot: pictures of a finished run, drawn with cairo.
#pragma once

#include <string>
#include <vector>

#include "tools/run_folder.hpp"

namespace velk::tools {

enum class PlotKind {
  Configuration,  // the points of the first two dimensions in the unit circle,
                  // or in one dimension the ranks along the line
  Scree           // the leading eigenvalues of the starting configuration
};

enum class ImageFormat { Png, Svg, Pdf };

struct PlotOptions {
  int width = 0;   // 0: 800
  int height = 0;  // 0: 800 for a configuration in two or more dimensions, 500 otherwise
  std::string group = "party";  // members.csv column that colours the legislators
  std::vector<int> rollCalls;   // rows of the roll calls whose cuts are drawn
  int closest = 0;              // and the cuts of this many closest votes
  std::string title;            // empty: the control file's title
};

// The image format a file name asks for (.png, .svg, .pdf, any case).
// Throws ToolError for another extension.
ImageFormat formatOf(const std::string& path);

// The rows of the roll calls whose cuts a picture shows: the chosen rows in
// order, then the `closest` roll calls with the smallest difference between
// yeas and nays (ties by row). Throws ToolError for a row that is not there.
std::vector<int> chosenRollCalls(const RunFolder& run, const PlotOptions& options);

// The legislators' groups: the value of the grouping column for each
// legislator ("" when unknown), and the legend order (largest group first).
struct Groups {
  std::vector<std::string> of;       // per legislator
  std::vector<std::string> order;    // distinct values
  std::vector<int> counts;           // per value in order
  std::vector<std::string> colours;  // "#rrggbb" per value in order
};
Groups legislatorGroups(const RunFolder& run, const std::string& column);

// Draws the picture into memory (the bytes of a PNG, SVG or PDF file).
// notes receives what the picture leaves out (a cut outside the circle).
std::string drawPlot(const RunFolder& run, PlotKind kind, const PlotOptions& options, ImageFormat format,
                     std::vector<std::string>* notes = nullptr);

// Frees the font and drawing caches that cairo and fontconfig keep for the
// life of the process; a command calls it once, after its last picture, so
// that leak checkers see a clean exit.
void releaseDrawingCaches();

}  // namespace velk::tools

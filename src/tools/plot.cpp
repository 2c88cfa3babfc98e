#include "tools/plot.hpp"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <tuple>

#include <velk/velk.hpp>

#include "tools/export.hpp"
#include "tools/text.hpp"

namespace velk::tools {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr const char* kFont = "DejaVu Sans";
// Sizes below are in units of a picture 800 pixels wide; a larger or smaller
// picture scales them all, text included.
constexpr double kBaseWidth = 800;

struct Rgb {
  double r, g, b;
};

// Expects the form "#rrggbb": the pairs start at characters 1, 3 and 5. "#1f5fbf" gives red 0x1f =
// 31, so 31 / 255 = 0.12. std::stoi throws if a pair does not start with a hexadecimal digit.
Rgb rgb(const std::string& hex) {
  const auto part = [&](std::size_t at) { return std::stoi(hex.substr(at, 2), nullptr, 16) / 255.0; };
  return {part(1), part(3), part(5)};
}

// A rectangle in pixels with (x, y) as its top left corner; y grows downwards, as in cairo.
struct Box {
  double x = 0, y = 0, w = 0, h = 0;
};

// The comparisons are strict, so boxes that merely share an edge do not count as overlapping and
// labels may touch.
bool overlaps(const Box& a, const Box& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The drawing surface with its scale, and the record of every text on it:
// labels are placed only where no other text (or reserved area) lies, and
// always inside the picture.
class Canvas {
 public:
  // The context is borrowed and must outlive the Canvas. unit is the number of pixels per drawing
  // unit, and layout may be null when nobody wants the list of texts.
  Canvas(cairo_t* context, double width, double height, double unit, PlotLayout* layout)
      : cr(context), W(width), H(height), u(unit), layout_(layout) {}

  cairo_t* cr;
  const double W, H, u;

  // The font is state of the cairo context: width(), box() and text() all use whatever was set
  // last. Set it before measuring, and draw in the same font, or the measured boxes will not match
  // the text.
  void font(double size, bool bold = false) {
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size * u);
  }
  void colour(const std::string& hex, double alpha = 1.0) {
    const Rgb c = rgb(hex);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
  }
  void grey(double v) { cairo_set_source_rgb(cr, v, v, v); }
  void lineWidth(double w) { cairo_set_line_width(cr, w * u); }

  double width(const std::string& s) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    return e.x_advance;
  }
  // The box of text with its left, centre or right (align 0, 0.5, 1) at x
  // and its lower-case middle at y, in the current font.
  Box box(double x, double y, const std::string& s, double align = 0.0) {
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    const double w = width(s);
    const double baseline = y + fe.ascent * 0.36;
    return {x - align * w, baseline - fe.ascent, w, fe.ascent + fe.descent};
  }
  // Draws text as box() places it and records its box.
  Box text(double x, double y, const std::string& raw, double align = 0.0, bool cutLabel = false) {
    const std::string s = validUtf8(raw);
    const Box b = box(x, y, s, align);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    cairo_move_to(cr, b.x, b.y + fe.ascent);
    cairo_show_text(cr, s.c_str());
    record(b, s, cutLabel);
    return b;
  }
  // Text reading upwards, centred on (x, y).
  Box upward(double x, double y, const std::string& raw) {
    const std::string s = validUtf8(raw);
    const Box flat = box(0, 0, s, 0.5);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, -kPi / 2);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    cairo_move_to(cr, flat.x, flat.y + fe.ascent);
    cairo_show_text(cr, s.c_str());
    cairo_restore(cr);
    // The rotated box: the text's height across, its width along.
    const Box b{x + flat.y, y - flat.w / 2, flat.h, flat.w};
    record(b, s, false);
    return b;
  }
  // The text, or as much of its start as fits in maxWidth with an ellipsis
  // after it, in the current font (whole characters only).
  std::string ellipsized(const std::string& raw, double maxWidth) {
    std::string s = validUtf8(raw);
    if (width(s) <= maxWidth) return s;
    const auto cut = [&](std::size_t bytes) {
      std::string t(utf8Prefix(s, bytes));
      while (!t.empty() && t.back() == ' ') t.pop_back();
      return t + "\xE2\x80\xA6";
    };
    // The longest prefix that fits, by halving: a name of thousands of bytes
    // is measured a dozen times, not once per byte.
    std::size_t lo = 0, hi = s.size();
    while (lo < hi) {
      const std::size_t mid = (lo + hi + 1) / 2;
      if (width(cut(mid)) <= maxWidth)
        lo = mid;
      else
        hi = mid - 1;
    }
    return cut(lo);
  }
  // Text no wider than maxWidth: the font shrinks down to 60% of its size,
  // and then the text is cut with an ellipsis.
  Box fitted(double x, double y, const std::string& raw, double align, double size, bool bold, double maxWidth) {
    const std::string s = validUtf8(raw);
    double f = size;
    font(f, bold);
    while (width(s) > maxWidth && f > size * 0.6) font(f *= 0.92, bold);
    return text(x, y, ellipsized(s, maxWidth), align);
  }
  // Keeps an area free of labels (a legend's swatches, say).
  void reserve(const Box& b) { reserved_.push_back(b); }
  // Whether a box lies inside the picture and clear of every text and
  // reserved area.
  bool free(const Box& b) const {
    const double m = 2 * u;
    if (b.x < m || b.y < m || b.x + b.w > W - m || b.y + b.h > H - m) return false;
    for (const Box& t : texts_)
      if (overlaps(b, t)) return false;
    for (const Box& t : reserved_)
      if (overlaps(b, t)) return false;
    return true;
  }

 private:
  // Both drawing methods end here, which is what makes free() reliable: text shown in another way
  // would be invisible to it. cutLabel marks the labels of cuts in the layout, so that its reader
  // can tell them from titles and ticks.
  void record(const Box& b, const std::string& s, bool cutLabel) {
    texts_.push_back(b);
    if (layout_) layout_->texts.push_back({b.x, b.y, b.w, b.h, s, cutLabel});
  }

  PlotLayout* layout_;
  std::vector<Box> texts_, reserved_;
};

// Axis ticks at 1, 2 or 5 times a power of ten.
std::vector<double> niceTicks(double lo, double hi, int most) {
  std::vector<double> ticks;
  // Written as a negation so that NaN limits end here too, with a single tick, rather than
  // reaching the logarithm.
  if (!(hi > lo)) return {lo};
  const double raw = (hi - lo) / std::max(1, most);
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  double step = power;
  // Takes the smallest round step that is not below the raw one. For 1 to 435 with most = 8, raw
  // is 54.25 and power 10; 10, 20 and 50 are too small, so the step is 100 and the ticks are 100,
  // 200, 300 and 400.
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= raw) {
      step = m * power;
      break;
    }
  // The tolerance of a billionth of a step keeps a tick that rounding pushed just past either end.
  // A value that should be zero but came out of the additions as something tiny is set to 0, or
  // its label would read like 1e-17. The result can be empty when no multiple of the step lies in
  // the range.
  for (double t = std::ceil(lo / step - 1e-9) * step; t <= hi + step * 1e-9; t += step)
    ticks.push_back(std::abs(t) < step * 1e-9 ? 0.0 : t);
  return ticks;
}

// The %g form drops trailing zeros, so 0.5 and 100 print as such; from a million on it changes to
// exponent form.
std::string tickText(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

void arrow(Canvas& c, double x0, double y0, double x1, double y1, double head) {
  cairo_move_to(c.cr, x0, y0);
  cairo_line_to(c.cr, x1, y1);
  cairo_stroke(c.cr);
  // The head is a filled triangle with its tip at (x1, y1), its sides 0.45 radians, about 26
  // degrees, off the shaft. head is in pixels, so callers multiply by u. Colour and line width are
  // those set before the call.
  const double a = std::atan2(y1 - y0, x1 - x0);
  cairo_move_to(c.cr, x1, y1);
  cairo_line_to(c.cr, x1 - head * std::cos(a - 0.45), y1 - head * std::sin(a - 0.45));
  cairo_line_to(c.cr, x1 - head * std::cos(a + 0.45), y1 - head * std::sin(a + 0.45));
  cairo_close_path(c.cr);
  cairo_fill(c.cr);
}

// Takes a fraction, so 0.873 gives "87.3%". The eigenvalue shares are percentages already and go
// through fixed1 instead.
std::string percent(double share) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f%%", 100.0 * share);
  return buf;
}

std::string fixed1(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

std::string ordinal(int k) {
  static const char* words[] = {"First", "Second",  "Third",  "Fourth", "Fifth",
                                "Sixth", "Seventh", "Eighth", "Ninth",  "Tenth"};
  return k >= 1 && k <= 10 ? std::string(words[k - 1]) + " dimension" : "Dimension " + std::to_string(k);
}

std::string subtitle(const RunFolder& run) {
  std::string s = std::to_string(run.legislators.size()) + " legislators, " + std::to_string(run.rollCalls.size()) +
                  " roll calls, " + std::to_string(run.control.nDims) +
                  (run.control.nDims == 1 ? " dimension" : " dimensions");
  // This case comes first so that a run without an outer iteration shows no fit figures. A fitted
  // run whose figures are not known gets only the counts.
  if (!run.fit.fitted) {
    s += ": not fitted (no outer iteration; the starting configuration)";
  } else if (run.fit.known) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", run.fit.apre);
    s += ": " + percent(run.fit.correctShare) + " of votes classified correctly, APRE " + buf;
  }
  return s;
}

// The subtitle, with what the interval lines are when the picture has them.
std::string subtitle(const RunFolder& run, const PlotOptions& o) {
  std::string s = subtitle(run);
  if (o.intervals == nullptr || !o.intervals->present) return s;
  // The rows can differ in their number of replicates; the largest is the one quoted.
  int replicates = 0;
  for (const LegislatorIntervalRow& r : o.intervals->rows) replicates = std::max(replicates, r.replicates);
  return s + "; lines: 95% intervals of " + std::to_string(replicates) + " bootstrap replicates";
}

// The width limit leaves 8 units free at each side. Titles are drawn before anything else, so
// labels placed later keep clear of them.
void titles(Canvas& c, const std::string& title, const std::string& sub) {
  c.grey(0.1);
  c.fitted(c.W / 2, 26 * c.u, title, 0.5, 20, true, c.W - 16 * c.u);
  c.grey(0.3);
  c.fitted(c.W / 2, 50 * c.u, sub, 0.5, 14, false, c.W - 16 * c.u);
}

// The plot's frame, in the grey of the axes.
void frame(Canvas& c, double x, double y, double w, double h) {
  c.lineWidth(1);
  c.grey(0.55);
  cairo_rectangle(c.cr, x, y, w, h);
  cairo_stroke(c.cr);
}

// A group's entry in the legend, "name (count)", in at most maxWidth of the
// current font: a long name is cut with an ellipsis, the count stays.
std::string groupLegend(Canvas& c, const Groups& g, std::size_t k, double maxWidth) {
  std::string name = g.order[k].empty() ? std::string("unknown") : g.order[k];
  if (static_cast<int>(k) == g.otherEntry) name = "other, " + std::to_string(g.otherGroups) + " groups";
  const std::string count = " (" + std::to_string(g.counts[k]) + ")";
  return c.ellipsized(name, std::max(maxWidth - c.width(count), c.width("M\xE2\x80\xA6"))) + count;
}

// False only when the single group is the one with no value, as nothing would be explained by a
// legend reading "unknown". g needs at least one entry; drawPlot ensures that by refusing a
// configuration of a run with no legislators.
bool showsLegend(const Groups& g) { return g.order.size() > 1 || !g.order.front().empty(); }

// The legend entries that fit in `lines` lines: fewer named groups, the rest
// gathered as "other".
Groups groupsThatFit(const RunFolder& run, const std::string& column, int lines) {
  // Groups are computed again with fewer named ones until the entries fit. The entries for other
  // and unknown count as lines too: twelve parties in 4 lines end as three named and "other". With
  // one group named the search stops even if lines is smaller still.
  Groups g = legislatorGroups(run, column);
  for (int named = 9; named >= 1 && static_cast<int>(g.order.size()) > std::max(1, lines); --named)
    g = legislatorGroups(run, column, named);
  return g;
}

// The label of a roll call in a picture: the data's own.
std::string cutName(const RunFolder& run, const RollCallResult& rc) { return run.rollCallLabel(rc.position); }

// Where a one-dimensional cut is drawn: the place on the final ranks that
// gives the roll call's errors (the result file's own cut rank is that of
// the starting refinement), or the file's where no place gives them.
double cutRankOf(const RunFolder& run, const RollCallResult& rc) {
  const std::size_t j = static_cast<std::size_t>(rc.row - 1);
  return j < run.cut1DRanks.size() && !std::isnan(run.cut1DRanks[j]) ? run.cut1DRanks[j] : rc.cut;
}

// ---- two or more dimensions: two of them in the unit circle ----

void drawConfiguration(Canvas& c, const RunFolder& run, const PlotOptions& o, std::vector<std::string>* notes) {
  const double u = c.u;
  const int da = o.dims.empty() ? 1 : o.dims[0], db = o.dims.empty() ? 2 : o.dims[1];
  std::vector<int> cuts = chosenRollCalls(run, o);
  if (!run.fit.fitted && !cuts.empty()) {
    if (notes) notes->push_back("the run was never fitted (no outer iteration): it has no cutting lines to draw");
    cuts.clear();
  }
  const double top = 70 * u, bottom = 62 * u, left = 78 * u;
  const double lineHeight = 22 * u;
  // The legend's width decides the plot's; its height, how many groups it names.
  const double cutsLegend = cuts.empty() ? 0 : 74 * u;
  const int lines = static_cast<int>((c.H - top - bottom - 12 * u - cutsLegend) / lineHeight) - 1;
  const Groups g = groupsThatFit(run, o.group, lines);
  const bool legend = showsLegend(g);
  c.font(14);
  double legendWidth = 0;
  // Names that would squeeze the plot are cut: the legend takes at most
  // three tenths of the picture's width.
  const double widest = std::max(160 * u, 0.3 * c.W);
  if (legend) {
    legendWidth = std::min(c.width(o.group), widest);
    for (std::size_t k = 0; k < g.order.size(); ++k)
      legendWidth = std::max(legendWidth, 18 * u + c.width(groupLegend(c, g, k, widest - 18 * u)));
  }
  if (!cuts.empty()) {
    legendWidth = std::max(legendWidth, 30 * u + c.width("cutting line"));
    c.font(12);
    legendWidth = std::max({legendWidth, 30 * u + c.width("arrow: yea side"), 30 * u + c.width("label: roll call")});
  }
  const double right = legendWidth > 0 ? legendWidth + 36 * u : 24 * u;
  const double S = std::max(60 * u, std::min(c.W - left - right, c.H - top - bottom));
  const double x0 = left + std::max(0.0, (c.W - left - right - S) / 2);
  const double y0 = top + std::max(0.0, (c.H - top - bottom - S) / 2);
  const double R = 1.1;
  const auto px = [&](double x) { return x0 + (x + R) / (2 * R) * S; };
  const auto py = [&](double y) { return y0 + (R - y) / (2 * R) * S; };
  const double radius = S / (2 * R);

  titles(c, o.title.empty() ? run.control.title : o.title, subtitle(run, o));

  // Frame, ticks and the two zero lines.
  frame(c, x0, y0, S, S);
  c.font(13);
  for (double t : {-1.0, -0.5, 0.0, 0.5, 1.0}) {
    c.grey(0.55);
    cairo_move_to(c.cr, px(t), y0 + S);
    cairo_line_to(c.cr, px(t), y0 + S + 6 * u);
    cairo_move_to(c.cr, x0, py(t));
    cairo_line_to(c.cr, x0 - 6 * u, py(t));
    cairo_stroke(c.cr);
    c.grey(0.2);
    c.text(px(t), y0 + S + 18 * u, tickText(t), 0.5);
    c.text(x0 - 10 * u, py(t), tickText(t), 1.0);
  }
  c.grey(0.85);
  const double dashes[] = {4 * u, 4 * u};
  cairo_set_dash(c.cr, dashes, 2, 0);
  cairo_move_to(c.cr, px(-R), py(0));
  cairo_line_to(c.cr, px(R), py(0));
  cairo_move_to(c.cr, px(0), py(-R));
  cairo_line_to(c.cr, px(0), py(R));
  cairo_stroke(c.cr);
  cairo_set_dash(c.cr, nullptr, 0, 0);
  c.grey(0.6);
  c.lineWidth(1.2);
  cairo_arc(c.cr, px(0), py(0), radius, 0, 2 * kPi);
  cairo_stroke(c.cr);

  c.font(15);
  c.grey(0.1);
  c.text(x0 + S / 2, y0 + S + 44 * u, ordinal(da), 0.5);
  c.upward(x0 - 52 * u, y0 + S / 2, ordinal(db));

  // The bootstrap's intervals under the points: a crosshair per legislator
  // from the 2.5% to the 97.5% of each drawn dimension.
  if (o.intervals != nullptr && o.intervals->present) {
    c.lineWidth(std::max(1.0, 1.1 * u));
    for (std::size_t k = 0; k < g.order.size(); ++k)
      for (std::size_t i = 0; i < run.legislators.size(); ++i) {
        if (g.of[i] != static_cast<int>(k)) continue;
        const LegislatorIntervalRow& iv = o.intervals->ofKept(run, i);
        const auto& p = run.legislators[i].coords;
        const std::size_t a = static_cast<std::size_t>(da - 1), b = static_cast<std::size_t>(db - 1);
        if (!iv.kept || std::isnan(iv.lo[a]) || std::isnan(iv.lo[b])) continue;
        c.colour(g.colours[k], 0.4);
        cairo_move_to(c.cr, px(iv.lo[a]), py(p[b]));
        cairo_line_to(c.cr, px(iv.hi[a]), py(p[b]));
        cairo_move_to(c.cr, px(p[a]), py(iv.lo[b]));
        cairo_line_to(c.cr, px(p[a]), py(iv.hi[b]));
        cairo_stroke(c.cr);
      }
  }

  // Legislators, the largest group first so that small groups stay visible.
  const double r = std::max(3.0 * u, S / 135);
  c.lineWidth(0.8);
  for (std::size_t k = 0; k < g.order.size(); ++k)
    for (std::size_t i = 0; i < run.legislators.size(); ++i) {
      if (g.of[i] != static_cast<int>(k)) continue;
      const auto& p = run.legislators[i].coords;
      const double x = p[static_cast<std::size_t>(da - 1)], y = p[static_cast<std::size_t>(db - 1)];
      if (std::isnan(x) || std::isnan(y)) continue;
      cairo_arc(c.cr, px(x), py(y), r, 0, 2 * kPi);
      c.colour(g.colours[k], 0.85);
      cairo_fill_preserve(c.cr);
      cairo_set_source_rgba(c.cr, 1, 1, 1, 0.9);
      cairo_stroke(c.cr);
    }

  // Legend, drawn before the cut labels so that they keep clear of it.
  double ly = y0 + 12 * u;
  const double lx = x0 + S + 24 * u;
  if (legend) {
    c.font(14, true);
    c.grey(0.1);
    c.text(lx, ly, c.ellipsized(o.group, widest));
    c.font(14);
    for (std::size_t k = 0; k < g.order.size(); ++k) {
      ly += lineHeight;
      c.colour(g.colours[k], 0.9);
      cairo_arc(c.cr, lx + 6 * u, ly, 5.5 * u, 0, 2 * kPi);
      cairo_fill(c.cr);
      c.grey(0.1);
      c.text(lx + 18 * u, ly, groupLegend(c, g, k, widest - 18 * u));
    }
    ly += 34 * u;
  }
  if (!cuts.empty()) {
    c.grey(0.13);
    c.lineWidth(1.8);
    cairo_move_to(c.cr, lx, ly);
    cairo_line_to(c.cr, lx + 22 * u, ly);
    cairo_stroke(c.cr);
    c.font(14);
    c.text(lx + 30 * u, ly, "cutting line");
    ly += 20 * u;
    c.font(12);
    c.lineWidth(2);
    arrow(c, lx + 4 * u, ly, lx + 20 * u, ly, 7 * u);
    c.text(lx + 30 * u, ly, "arrow: yea side");
    ly += 18 * u;
    c.text(lx + 30 * u, ly, "label: roll call");
  }
  if (legend || !cuts.empty()) c.reserve({lx - 4 * u, y0, c.W - lx + 4 * u, ly + 12 * u - y0});

  // Cutting lines: the trace of each chosen plane in the picture's plane,
  // with an arrow from a point on it to the yea side.
  static const double kAlong[] = {0.62, 0.3, 0.8, 0.46};
  std::size_t drawn = 0;
  struct Pending {
    std::string name;
    double ax, ay, bx, by;  // the line's ends on the unit circle
  };
  std::vector<Pending> labels;
  for (int row : cuts) {
    const RollCallResult& rc = run.rollCalls[static_cast<std::size_t>(row - 1)];
    const std::string name = cutName(run, rc);
    const auto component = [&](int d) {
      return rc.normal.size() >= static_cast<std::size_t>(d) ? rc.normal[static_cast<std::size_t>(d - 1)] : 0.0;
    };
    const double n1 = component(da), n2 = component(db);
    const double len = std::hypot(n1, n2);
    if (len < 1e-6) {
      if (notes) notes->push_back("roll call " + name + ": its plane is perpendicular to the picture");
      continue;
    }
    const double ux = n1 / len, uy = n2 / len;
    const double d = rc.cut / len;  // distance of the line from the centre
    if (std::abs(d) >= 1.0) {
      if (notes) notes->push_back("roll call " + name + ": its cut lies outside the unit circle");
      continue;
    }
    const double t = std::sqrt(1 - d * d);
    const double ax = d * ux - t * uy, ay = d * uy + t * ux, bx = d * ux + t * uy, by = d * uy - t * ux;
    c.grey(0.13);
    c.lineWidth(1.8);
    cairo_move_to(c.cr, px(ax), py(ay));
    cairo_line_to(c.cr, px(bx), py(by));
    cairo_stroke(c.cr);
    // The arrow sits at a point that changes from one line to the next, so
    // that lines crossing near the centre keep their marks apart.
    const double along = kAlong[drawn++ % 4];
    const int side = yeaSide(rc);
    if (side != 0) {
      const bool aUpper = ay >= by;
      const double ex = aUpper ? ax : bx, ey = aUpper ? ay : by;
      const double mx = d * ux + (ex - d * ux) * along, my = d * uy + (ey - d * uy) * along;
      c.lineWidth(2);
      arrow(c, px(mx), py(my), px(mx + side * 0.11 * ux), py(my + side * 0.11 * uy), 9 * u);
    }
    labels.push_back({name, ax, ay, bx, by});
  }

  // Labels just outside the circle, at one end of their line or, when that
  // place is taken, moved round the circle (with a leader back to the end)
  // or out to a further ring.
  c.font(13, true);
  const double cx = px(0), cy = py(0), gap = 4 * u;
  for (const Pending& p : labels) {
    const Box size = c.box(0, 0, p.name, 0.5);
    const bool aUpper = p.ay >= p.by;
    const double ends[2][2] = {{aUpper ? p.ax : p.bx, aUpper ? p.ay : p.by},
                               {aUpper ? p.bx : p.ax, aUpper ? p.by : p.ay}};
    bool placed = false;
    for (int ring = 0; ring < 4 && !placed; ++ring) {
      for (int k = 0; k <= 90 && !placed; ++k) {
        for (int e = 0; e < 2 && !placed; ++e) {
          for (int sign : {1, -1}) {
            if (k == 0 && sign < 0) continue;
            const double theta = std::atan2(ends[e][1], ends[e][0]) + sign * k * (kPi / 120);
            const double dx = std::cos(theta), dy = -std::sin(theta);  // in pixels, y down
            const double reach = std::abs(dx) * size.w / 2 + std::abs(dy) * size.h / 2;
            const double dist = radius + gap + reach + ring * (size.h + gap);
            const Box b{cx + dx * dist - size.w / 2, cy + dy * dist - size.h / 2, size.w, size.h};
            if (!c.free(b)) continue;
            const double ex = px(ends[e][0]), ey = py(ends[e][1]);
            if (k > 0 || ring > 0) {
              c.grey(0.45);
              c.lineWidth(0.8);
              cairo_move_to(c.cr, ex, ey);
              cairo_line_to(c.cr, cx + dx * (dist - reach), cy + dy * (dist - reach));
              cairo_stroke(c.cr);
            }
            c.grey(0.13);
            c.text(b.x + b.w / 2, b.y - size.y, p.name, 0.5, true);
            placed = true;
            break;
          }
        }
      }
    }
    if (!placed && notes) notes->push_back("roll call " + p.name + ": no room left for its label");
  }
}

// ---- one dimension: the ranks along the line, one lane per group ----

// The label of a cut in one dimension, with the side of its yeas.
std::string rankLabel(const std::string& name, int side) {
  if (side > 0) return name + " yea \xE2\x86\x92";
  if (side < 0) return "\xE2\x86\x90 yea " + name;
  return name;
}

// Labels in rows above the frame, each as near its cut as the others allow:
// in order along the line, dealt to the rows in turn, then spread within
// each row. False when they do not fit in `rows` rows between lo and
// hi.
struct RowPlan {
  // Both vectors are indexed like the caller's centres, not in sorted order. Row 0 lies nearest
  // the frame and left is a left edge in pixels.
  std::vector<int> row;
  std::vector<double> left;
};
bool planRows(const std::vector<double>& centre, const std::vector<double>& width, int rows, double lo, double hi,
              double gap, RowPlan& plan) {
  const std::size_t n = centre.size();
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return centre[a] < centre[b]; });
  plan.row.assign(n, 0);
  plan.left.assign(n, 0);
  for (int r = 0; r < rows; ++r) {
    std::vector<std::size_t> in;
    // Neighbours along the line go to different rows: with two rows, the first, third and fifth
    // labels share row 0 and the second and fourth row 1. That gives each label in a row the most
    // space.
    for (std::size_t k = static_cast<std::size_t>(r); k < n; k += static_cast<std::size_t>(rows))
      in.push_back(order[k]);
    double total = 0;
    for (std::size_t i : in) total += width[i] + gap;
    // n labels need n - 1 gaps, hence one gap less than the sum. On false the plan is only partly
    // filled and must not be used.
    if (total - gap > hi - lo) return false;
    // Each label as near its cut as the order and the gaps allow (least
    // squares): with y the left edge less the widths before it, the y must
    // not fall, and pooling neighbours that would fall gives their mean.
    std::vector<double> offset(in.size());
    double before = 0;
    for (std::size_t k = 0; k < in.size(); ++k) {
      offset[k] = before;
      before += width[in[k]] + gap;
    }
    // A run of labels that stand side by side, as the sum of their wanted positions and their
    // number.
    struct Pool {
      double sum;
      std::size_t count;
    };
    std::vector<Pool> pools;
    for (std::size_t k = 0; k < in.size(); ++k) {
      pools.push_back({centre[in[k]] - width[in[k]] / 2 - offset[k], 1});
      // Labels 40 wide with a gap of 8 and cuts at 100 and 120 want y = 80 and 120 - 20 - 48 = 52.
      // That falls, so both take the mean 66 and get left edges 66 and 114, each 14 from its
      // ideal. The loop repeats because a merged mean can drop below the pool before it.
      while (pools.size() > 1 && pools[pools.size() - 2].sum / static_cast<double>(pools[pools.size() - 2].count) >
                                     pools.back().sum / static_cast<double>(pools.back().count)) {
        pools[pools.size() - 2].sum += pools.back().sum;
        pools[pools.size() - 2].count += pools.back().count;
        pools.pop_back();
      }
    }
    // The largest y that keeps the row's last label inside hi. The width test above makes it at
    // least lo, as std::clamp requires. Clamping all y to one range keeps their order, so no
    // overlap comes back.
    const double highest = hi - (in.empty() ? 0 : offset.back() + width[in.back()]);
    std::size_t k = 0;
    for (const Pool& pool : pools)
      for (std::size_t m = 0; m < pool.count; ++m, ++k) {
        plan.row[in[k]] = r;
        plan.left[in[k]] = std::clamp(pool.sum / static_cast<double>(pool.count), lo, highest) + offset[k];
      }
  }
  return true;
}

void drawRanks(Canvas& c, const RunFolder& run, const PlotOptions& o, std::vector<std::string>* notes) {
  const double u = c.u;
  const std::vector<int> cuts = chosenRollCalls(run, o);
  const double n = static_cast<double>(run.legislators.size());
  const double bottom = 64 * u, right = 28 * u;
  const double rowHeight = 20 * u, labelsTop = 64 * u;

  // The label rows: as few as hold the labels side by side, in the font
  // that lets them fit above a plot of at least a third of the picture.
  std::vector<std::string> names;
  for (int row : cuts) {
    const RollCallResult& rc = run.rollCalls[static_cast<std::size_t>(row - 1)];
    names.push_back(rankLabel(cutName(run, rc), yeaSide(rc)));
  }
  const double minPlot = std::max(60 * u, (c.H - labelsTop - bottom) / 3);
  const int maxRows = std::max(0, static_cast<int>((c.H - labelsTop - bottom - minPlot) / rowHeight));

  // Lanes: one per group, as many as have room for their names.
  const int lanes = static_cast<int>((c.H - labelsTop - bottom - rowHeight * std::min(maxRows, 3)) / (18 * u));
  const Groups g = groupsThatFit(run, o.group, lanes);
  c.font(14);
  // A lane's name takes at most a quarter of the picture's width.
  const double widest = std::max(120 * u, 0.25 * c.W);
  double laneLabel = 0;
  for (std::size_t k = 0; k < g.order.size(); ++k)
    laneLabel = std::max(laneLabel, c.width(groupLegend(c, g, k, widest)));
  const double left = laneLabel + 34 * u;
  const double PW = std::max(60 * u, c.W - left - right);
  const auto px = [&](double rank) { return left + (rank - 0.5) / std::max(1.0, n) * PW; };

  std::vector<double> centre, width;
  double labelFont = 12;
  RowPlan plan;
  int rows = 0;
  double reach = 0;  // the farthest a label sits from its cut
  std::vector<std::size_t> shown(cuts.size());
  for (std::size_t k = 0; k < cuts.size(); ++k) shown[k] = k;
  while (!shown.empty()) {
    centre.clear();
    width.clear();
    c.font(labelFont, true);
    for (std::size_t k : shown) {
      centre.push_back(px(cutRankOf(run, run.rollCalls[static_cast<std::size_t>(cuts[k] - 1)])));
      width.push_back(c.width(names[k]));
    }
    // Fewer rows push the labels farther from their cuts. One row whose
    // leaders fan out less than 0.4 of the width is the clearest (no leader
    // passes a label); otherwise each row more costs as much as 100 units
    // of distance.
    double best = 1e300;
    for (int r = 1; r <= maxRows && !(rows == 1 && reach < 0.4 * c.W); ++r) {
      RowPlan p;
      if (!planRows(centre, width, r, 4 * u, c.W - 4 * u, 8 * u, p)) continue;
      double far = 0;
      for (std::size_t i = 0; i < centre.size(); ++i)
        far = std::max(far, std::abs(p.left[i] + width[i] / 2 - centre[i]));
      const double cost = far + 100 * u * r;
      if (cost < best) {
        best = cost;
        plan = p;
        rows = r;
        reach = far;
      }
    }
    if (rows > 0) break;
    if (labelFont > 9) {
      labelFont -= 1;
      continue;
    }
    // No room for all of them: the last chosen go without a label.
    if (notes) notes->push_back("roll call " + names[shown.back()] + ": no room left for its label");
    shown.pop_back();
  }
  // Leaders that reach far get height to rise in, so that they stay apart.
  const double rise = rows > 0 ? std::clamp(reach * 0.2, 8 * u, 48 * u) : 0;
  const double top = labelsTop + rowHeight * rows + rise;
  const double PH = std::max(60 * u, c.H - top - bottom);

  titles(c, o.title.empty() ? run.control.title : o.title, subtitle(run, o));
  frame(c, left, top, PW, PH);
  c.font(13);
  std::vector<double> ticks = niceTicks(1, std::max(2.0, n), 8);
  if (ticks.empty() || ticks.front() > 1) ticks.insert(ticks.begin(), 1);
  double lastRight = -1e9;
  for (double t : ticks) {
    if (t < 1 || t > std::max(1.0, n)) continue;
    const Box b = c.box(px(t), top + PH + 18 * u, tickText(t), 0.5);
    if (b.x < lastRight + 4 * u) continue;  // 1 and the first round tick can be too close
    c.grey(0.55);
    cairo_move_to(c.cr, px(t), top + PH);
    cairo_line_to(c.cr, px(t), top + PH + 6 * u);
    cairo_stroke(c.cr);
    c.grey(0.2);
    lastRight = c.text(px(t), top + PH + 18 * u, tickText(t), 0.5).x + b.w;
  }
  c.font(15);
  c.grey(0.1);
  c.text(left + PW / 2, top + PH + 44 * u, "Rank on the dimension", 0.5);

  const double lane = PH / static_cast<double>(g.order.size());
  const double r = std::max(3.0 * u, std::min(lane / 6, 6.0 * u));
  for (std::size_t k = 0; k < g.order.size(); ++k) {
    const double cy = top + lane * (static_cast<double>(k) + 0.5);
    if (k > 0) {
      c.grey(0.9);
      c.lineWidth(1);
      cairo_move_to(c.cr, left, top + lane * static_cast<double>(k));
      cairo_line_to(c.cr, left + PW, top + lane * static_cast<double>(k));
      cairo_stroke(c.cr);
    }
    c.font(14);
    c.colour(g.colours[k]);
    if (showsLegend(g)) c.text(left - 10 * u, cy, groupLegend(c, g, k, widest), 1.0);
    c.lineWidth(0.8);
    for (std::size_t i = 0; i < run.legislators.size(); ++i) {
      if (g.of[i] != static_cast<int>(k) || std::isnan(run.legislators[i].measure)) continue;
      // A small fixed spread within the lane keeps tied ranks apart.
      const double jitter = (static_cast<double>((i * 37) % 7) - 3.0) / 3.0 * std::min(lane * 0.3, 3.0 * r);
      if (o.intervals != nullptr && o.intervals->present) {  // the rank's 95% interval as a bar
        const LegislatorIntervalRow& iv = o.intervals->ofKept(run, i);
        if (iv.kept && !std::isnan(iv.rankLo)) {
          c.colour(g.colours[k], 0.4);
          c.lineWidth(std::max(1.0, 1.4 * u));
          cairo_move_to(c.cr, px(iv.rankLo), cy + jitter);
          cairo_line_to(c.cr, px(iv.rankHi), cy + jitter);
          cairo_stroke(c.cr);
          c.lineWidth(0.8);
        }
      }
      cairo_arc(c.cr, px(run.legislators[i].measure), cy + jitter, r, 0, 2 * kPi);
      c.colour(g.colours[k], 0.8);
      cairo_fill_preserve(c.cr);
      cairo_set_source_rgba(c.cr, 1, 1, 1, 0.9);
      cairo_stroke(c.cr);
    }
  }
  // Cut ranks: a dashed line through the frame, and above it the label, in
  // its row, joined to the line by a leader.
  c.font(labelFont, true);
  for (std::size_t k = 0; k < cuts.size(); ++k) {
    const RollCallResult& rc = run.rollCalls[static_cast<std::size_t>(cuts[k] - 1)];
    const double x = px(cutRankOf(run, rc));
    c.grey(0.13);
    c.lineWidth(1.6);
    const double dashes[] = {6 * u, 3 * u};
    cairo_set_dash(c.cr, dashes, 2, 0);
    cairo_move_to(c.cr, x, top);
    cairo_line_to(c.cr, x, top + PH);
    cairo_stroke(c.cr);
    cairo_set_dash(c.cr, nullptr, 0, 0);
  }
  // The leaders first, then the labels on a white ground, so that a leader
  // from an upper row passes behind the labels below it.
  const auto labelY = [&](std::size_t s) { return top - rise - rowHeight * (plan.row[s] + 0.5); };
  for (std::size_t s = 0; s < shown.size(); ++s) {
    const RollCallResult& rc = run.rollCalls[static_cast<std::size_t>(cuts[shown[s]] - 1)];
    const Box b = c.box(plan.left[s], labelY(s), names[shown[s]]);
    c.grey(0.45);
    c.lineWidth(0.8);
    cairo_move_to(c.cr, px(cutRankOf(run, rc)), top);
    cairo_line_to(c.cr, b.x + b.w / 2, b.y + b.h);
    cairo_stroke(c.cr);
  }
  for (std::size_t s = 0; s < shown.size(); ++s) {
    const Box b = c.box(plan.left[s], labelY(s), names[shown[s]]);
    cairo_set_source_rgb(c.cr, 1, 1, 1);
    cairo_rectangle(c.cr, b.x - 2 * u, b.y, b.w + 4 * u, b.h);
    cairo_fill(c.cr);
    c.grey(0.13);
    c.text(plan.left[s], labelY(s), names[shown[s]], 0.0, true);
  }
}

void drawScree(Canvas& c, const RunFolder& run, const PlotOptions& o) {
  const double u = c.u;
  titles(c, "Eigenvalues of the starting configuration", o.title.empty() ? run.control.title : o.title);
  const auto& e = run.eigenvalues;
  const double top = 76 * u, bottom = 66 * u, left = 84 * u, right = 28 * u;
  const double PW = std::max(60 * u, c.W - left - right), PH = std::max(60 * u, c.H - top - bottom);
  // Starting from 0 and 1 keeps the zero line in the picture, lets negative eigenvalues extend it
  // downwards and gives a valid range when the table is empty.
  double lo = 0, hi = 1;
  for (const EigenRow& row : e) {
    lo = std::min({lo, row.value, row.productValue});
    hi = std::max({hi, row.value, row.productValue});
  }
  const std::vector<double> ticks = niceTicks(lo, hi, 6);
  // Zero lies in the range and is a multiple of any step, so there is at least one tick and
  // front() is valid. The 4% added above leaves room over the highest point.
  lo = std::min(lo, ticks.front());
  hi = std::max(hi * 1.04, ticks.back());
  const double nx = static_cast<double>(std::max<std::size_t>(e.size(), 1));
  const auto px = [&](double x) { return left + (x - 0.5) / nx * PW; };
  const auto py = [&](double y) { return top + (hi - y) / (hi - lo) * PH; };

  c.lineWidth(1);
  c.font(13);
  for (double t : ticks) {
    c.grey(0.9);
    cairo_move_to(c.cr, left, py(t));
    cairo_line_to(c.cr, left + PW, py(t));
    cairo_stroke(c.cr);
    c.grey(0.2);
    c.text(left - 10 * u, py(t), tickText(t), 1.0);
  }
  double lastRight = -1e9;
  for (std::size_t k = 0; k < e.size(); ++k) {
    const Box b = c.box(px(static_cast<double>(k + 1)), top + PH + 18 * u, std::to_string(k + 1), 0.5);
    // With many eigenvalues the numbers would run together; one that comes within 4 units of the
    // last drawn is left out.
    if (b.x < lastRight + 4 * u) continue;
    c.grey(0.2);
    lastRight = c.text(px(static_cast<double>(k + 1)), top + PH + 18 * u, std::to_string(k + 1), 0.5).x + b.w;
  }
  frame(c, left, top, PW, PH);
  c.font(15);
  c.grey(0.1);
  c.text(left + PW / 2, top + PH + 44 * u, "Rank of the eigenvalue", 0.5);
  c.upward(left - 58 * u, top + PH / 2, "Eigenvalue");

  // Draws the connecting line first and the markers over it. The dashes are switched off in
  // between, or the outlines of the white squares would be dashed too.
  const auto series = [&](bool products, const std::string& colour) {
    c.colour(colour);
    c.lineWidth(2);
    if (products) {
      const double dashes[] = {6 * u, 4 * u};
      cairo_set_dash(c.cr, dashes, 2, 0);
    }
    for (std::size_t k = 0; k < e.size(); ++k) {
      const double v = products ? e[k].productValue : e[k].value;
      if (k == 0)
        cairo_move_to(c.cr, px(1), py(v));
      else
        cairo_line_to(c.cr, px(static_cast<double>(k + 1)), py(v));
    }
    cairo_stroke(c.cr);
    cairo_set_dash(c.cr, nullptr, 0, 0);
    for (std::size_t k = 0; k < e.size(); ++k) {
      const double v = products ? e[k].productValue : e[k].value;
      const double x = px(static_cast<double>(k + 1)), y = py(v);
      if (products) {
        cairo_rectangle(c.cr, x - 4 * u, y - 4 * u, 8 * u, 8 * u);
        cairo_set_source_rgb(c.cr, 1, 1, 1);
        cairo_fill_preserve(c.cr);
        c.colour(colour);
        c.lineWidth(1.6);
        cairo_stroke(c.cr);
      } else {
        cairo_arc(c.cr, x, y, 4.5 * u, 0, 2 * kPi);
        c.colour(colour);
        cairo_fill(c.cr);
      }
    }
  };
  // The products go first so that the solid eigenvalue curve lies on top where the two cross.
  series(true, "#e69f00");
  series(false, "#1f5fbf");

  // Legend on the right, below the leading eigenvalues and above the tail
  // where the curves have fallen off.
  c.font(14);
  const std::string a = "double-centred squared disagreements", b = "mean products of centred votes";
  // The 44 units are the 38 from the line sample's start to the text and 6 of padding at the
  // right.
  const double lw = std::max(c.width(a), c.width(b)) + 44 * u;
  const double lx = left + PW - lw - 12 * u, ly = top + PH * 0.3;
  cairo_set_source_rgba(c.cr, 1, 1, 1, 0.9);
  cairo_rectangle(c.cr, lx - 8 * u, ly - 16 * u, lw + 8 * u, 54 * u);
  cairo_fill(c.cr);
  c.colour("#1f5fbf");
  c.lineWidth(2);
  cairo_move_to(c.cr, lx, ly);
  cairo_line_to(c.cr, lx + 28 * u, ly);
  cairo_stroke(c.cr);
  cairo_arc(c.cr, lx + 14 * u, ly, 4.5 * u, 0, 2 * kPi);
  cairo_fill(c.cr);
  c.colour("#e69f00");
  const double dashes[] = {6 * u, 4 * u};
  cairo_set_dash(c.cr, dashes, 2, 0);
  cairo_move_to(c.cr, lx, ly + 24 * u);
  cairo_line_to(c.cr, lx + 28 * u, ly + 24 * u);
  cairo_stroke(c.cr);
  cairo_set_dash(c.cr, nullptr, 0, 0);
  c.grey(0.1);
  c.text(lx + 38 * u, ly, a);
  c.text(lx + 38 * u, ly + 24 * u, b);
  // Keeps the percentages below off the line samples, which leave no text box of their own.
  c.reserve({lx - 8 * u, ly - 16 * u, lw + 8 * u, 54 * u});
  // The shares of the leading eigenvalues say how much one or two
  // dimensions carry; each goes beside its point where there is room.
  c.font(12, true);
  c.colour("#1f5fbf");
  for (std::size_t k = 0; k < e.size() && k < 2; ++k) {
    const std::string share = fixed1(e[k].percent) + "%";
    const double x = px(static_cast<double>(k + 1)), y = py(e[k].value);
    // Four places beside the point are tried in order: upper right, right, upper left, lower
    // right. If all are taken the share is left out. Only texts and reserved areas are considered,
    // not the curves.
    for (const auto& [dx, dy, align] : {std::tuple{9.0, -12.0, 0.0}, std::tuple{9.0, 0.0, 0.0},
                                        std::tuple{-9.0, -12.0, 1.0}, std::tuple{9.0, 12.0, 0.0}}) {
      if (c.free(c.box(x + dx * u, y + dy * u, share, align))) {
        c.text(x + dx * u, y + dy * u, share, align);
        break;
      }
    }
  }
  if (e.empty()) {
    c.font(16);
    c.text(left + PW / 2, top + PH / 2, "the detailed log holds no eigenvalue table", 0.5);
  }
}

// The write callback for the three formats; closure must be the std::string to append to. The SVG
// and PDF surfaces may still call it while they are being finished, so that string has to outlive
// them.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Call this only when no cairo object is alive any more. Cairo goes first because its font caches
// hold fontconfig objects, which FcFini then frees.
void releaseDrawingCaches() {
  cairo_debug_reset_static_data();
  FcFini();
}

// The ending is compared in lower case, so "Plot.PNG" is accepted. The length test keeps the
// subtraction from wrapping round on a name shorter than the ending.
ImageFormat formatOf(const std::string& path) {
  const std::string p = lower(path);
  const auto ends = [&](const char* s) {
    const std::string x(s);
    return p.size() >= x.size() && p.compare(p.size() - x.size(), x.size(), x) == 0;
  };
  if (ends(".png")) return ImageFormat::Png;
  if (ends(".svg")) return ImageFormat::Svg;
  if (ends(".pdf")) return ImageFormat::Pdf;
  throw UsageError(path + ": expected a file name ending in .png, .svg or .pdf");
}

// Returns 1-based rows of run.rollCalls: first the ones asked for by name, in that order, then the
// closest ones. The drawing code subtracts 1 again.
std::vector<int> chosenRollCalls(const RunFolder& run, const PlotOptions& o) {
  std::vector<int> rows;
  const auto add = [&](int row) {
    if (std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(row);
  };
  for (const std::string& wanted : o.rollCalls) {
    std::vector<int> positions;
    // Positions count the roll calls as read, before screening, so they differ from the kept rows.
    // The prefix is 9 characters long: "position:12" leaves 12.
    if (wanted.rfind("position:", 0) == 0) {
      const auto p = parseInteger(std::string_view(wanted).substr(9));
      if (!p || *p < 1 || *p > run.rollCallsRead)
        throw UsageError("roll call " + wanted + ": expected a position from 1 to " +
                         std::to_string(run.rollCallsRead));
      positions.push_back(static_cast<int>(*p));
    } else {
      for (int p = 1; p <= run.rollCallsRead; ++p) {
        std::string joined;
        // A roll call can also be named by all its label cells joined with colons, so cells 107
        // and 12 match "107:12".
        if (const auto it = run.rollCallLabels.find(p); it != run.rollCallLabels.end())
          for (const std::string& cell : it->second) joined += (joined.empty() ? "" : ":") + cell;
        if (run.rollCallLabel(p) == wanted || joined == wanted) positions.push_back(p);
      }
    }
    if (positions.empty())
      throw UsageError("roll call " + wanted + ": no roll call of the run has this label (" +
                       (run.rollCallLabels.empty() ? std::string("without rollcall_labels.csv a roll call is named "
                                                                 "by its position in the vote record")
                                                   : std::string("labels are as in rollcall_labels.csv")) +
                       ")");
    // A label need not be unique, and a guess could draw the wrong cut. The message lists up to
    // six positions to choose from.
    if (positions.size() > 1) {
      std::string list;
      for (std::size_t k = 0; k < positions.size() && k < 6; ++k)
        list += (k ? ", " : "") + std::to_string(positions[k]);
      throw UsageError("roll call " + wanted + ": the label names the roll calls at positions " + list +
                       "; choose one as position:N");
    }
    // Translates the position into a kept row; 0 marks a roll call that screening removed.
    const int row = run.keptRowOfPosition[static_cast<std::size_t>(positions[0] - 1)];
    if (row == 0)
      throw UsageError("roll call " + wanted + " (position " + std::to_string(positions[0]) +
                       " of the vote record) was screened out as lopsided: it has no cut");
    add(row);
  }
  if (o.closest < 0) throw UsageError("--closest: expected a count of 0 or more");
  if (o.closest > 0) {
    const int n = static_cast<int>(run.rollCalls.size());
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) order[static_cast<std::size_t>(j)] = j + 1;
    const auto margin = [&](int row) {
      const RollCallResult& r = run.rollCalls[static_cast<std::size_t>(row - 1)];
      return std::abs(r.yeas - r.nays);
    };
    // The stable sort leaves roll calls with equal margins in the order of the vote record's kept
    // rows.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return margin(a) < margin(b); });
    int added = 0;
    for (int row : order) {
      // Only newly added rows count: asking for the 3 closest beside a named one that is among
      // them gives 4 in all. A run with fewer roll calls simply gives what it has.
      if (added == o.closest) break;
      if (std::find(rows.begin(), rows.end(), row) != rows.end()) continue;
      rows.push_back(row);
      ++added;
    }
  }
  return rows;
}

Groups legislatorGroups(const RunFolder& run, const std::string& column, int maxNamed) {
  Groups g;
  std::map<std::string, int> count;
  std::vector<std::string> first;
  std::vector<std::string> value;
  for (std::size_t i = 0; i < run.legislators.size(); ++i) {
    std::string v = run.memberValue(i, column);
    if (count[v]++ == 0) first.push_back(v);
    value.push_back(std::move(v));
  }
  std::vector<std::string> order = first;
  std::stable_sort(order.begin(), order.end(), [&](const std::string& a, const std::string& b) {
    if (a.empty() != b.empty()) return b.empty();  // unknown last
    return count[a] > count[b];
  });
  // The customary colours of the two large US parties; others a palette that
  // stays distinct for colour-blind readers, each colour once.
  static const char* palette[] = {"#009e73", "#e69f00", "#cc79a7", "#56b4e9",
                                  "#d55e00", "#0072b2", "#7f6a00", "#8c564b"};
  constexpr std::size_t kPalette = sizeof palette / sizeof *palette;
  std::size_t next = 0;
  int named = 0, otherCount = 0;
  std::map<std::string, int> entry;
  bool blueTaken = false, redTaken = false;
  for (const std::string& v : order) {
    if (v.empty()) continue;
    // The parties' sides are the library's (the default orientation's rule).
    const velk::GroupSide side = velk::groupSide(v);
    const bool blue = !blueTaken && side == velk::GroupSide::kLeft;
    const bool red = !redTaken && side == velk::GroupSide::kRight;
    if (named < maxNamed && (blue || red || next < kPalette)) {
      entry[v] = static_cast<int>(g.order.size());
      g.order.push_back(v);
      g.counts.push_back(count[v]);
      g.colours.emplace_back(blue ? "#1f5fbf" : red ? "#d62728" : palette[next++]);
      blueTaken = blueTaken || blue;
      redTaken = redTaken || red;
      ++named;
    } else {
      entry[v] = -2;  // gathered under other
      otherCount += count[v];
      ++g.otherGroups;
    }
  }
  if (g.otherGroups > 0) {
    g.otherEntry = static_cast<int>(g.order.size());
    g.order.push_back("other");
    g.counts.push_back(otherCount);
    g.colours.emplace_back("#c7c7c7");
  }
  if (count.count("") > 0) {
    entry[""] = static_cast<int>(g.order.size());
    g.order.emplace_back();
    g.counts.push_back(count[""]);
    g.colours.emplace_back(g.order.size() == 1 ? "#1f5fbf" : "#9a9a9a");
  }
  for (const std::string& v : value) g.of.push_back(entry[v] == -2 ? g.otherEntry : entry[v]);
  return g;
}

std::string drawPlot(const RunFolder& run, PlotKind kind, const PlotOptions& options, ImageFormat format,
                     std::vector<std::string>* notes, PlotLayout* layout) {
  const bool flat = kind == PlotKind::Configuration && run.oneDimensional();
  const double defaultHeight = kind == PlotKind::Scree ? 600 : flat ? 500 : 800;
  int W = options.width, H = options.height;
  if (W <= 0 && H <= 0) W = static_cast<int>(kBaseWidth);
  // A side that is not given follows from the other in the proportions of the kind of plot: a
  // scree plot 1200 wide becomes 1200 * 600 / 800 = 900 high. With neither given, the width is
  // 800.
  if (H <= 0) H = static_cast<int>(std::lround(W * defaultHeight / kBaseWidth));
  if (W <= 0) W = static_cast<int>(std::lround(H * kBaseWidth / defaultHeight));
  if (W < 200 || H < 150 || W > 20000 || H > 20000)
    throw UsageError("the picture's size must be from 200 x 150 to 20000 x 20000 pixels, not " + std::to_string(W) +
                     " x " + std::to_string(H));
  if (kind == PlotKind::Configuration && run.legislators.empty()) throw ToolError("the run has no legislators");
  if (!options.dims.empty()) {
    if (flat) throw UsageError("--dims: the run has one dimension; there is no pair to choose");
    // The size is tested first, so that the elements are read only when there are exactly two.
    if (options.dims.size() != 2 || options.dims[0] == options.dims[1] ||
        *std::min_element(options.dims.begin(), options.dims.end()) < 1 ||
        *std::max_element(options.dims.begin(), options.dims.end()) > run.control.nDims)
      throw UsageError("--dims: expected two different dimensions from 1 to " + std::to_string(run.control.nDims) +
                       " (as 1,3)");
  }
  // The smaller of the two scales, so that text and margins fit both ways: a configuration of 1600
  // x 800 is drawn at unit 1, not 2.
  const double unit = std::min(W / kBaseWidth, H / defaultHeight);
  // Clears what an earlier drawing left, so the layout describes this picture alone.
  if (layout) *layout = PlotLayout{W, H, {}};

  // Declared before the surface's owner and so destroyed after it: the SVG and PDF surfaces hold a
  // pointer to this string.
  std::string bytes;
  cairo_surface_t* surface = nullptr;
  switch (format) {
    case ImageFormat::Png:
      surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
      break;
    case ImageFormat::Svg:
      surface = cairo_svg_surface_create_for_stream(appendBytes, &bytes, W, H);
#if CAIRO_VERSION >= CAIRO_VERSION_ENCODE(1, 15, 10)
      cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
#endif
      break;
    case ImageFormat::Pdf:
      surface = cairo_pdf_surface_create_for_stream(appendBytes, &bytes, W, H);
      break;
  }
  const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> own(surface, cairo_surface_destroy);
  cairo_t* cr = cairo_create(surface);
  const std::unique_ptr<cairo_t, decltype(&cairo_destroy)> ownCr(cr, cairo_destroy);
  // A new image surface is fully transparent; without the white ground the PNG would show whatever
  // lies behind it.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  Canvas canvas(cr, W, H, unit, layout);
  if (kind == PlotKind::Scree)
    drawScree(canvas, run, options);
  else if (flat)
    drawRanks(canvas, run, options, notes);
  else
    drawConfiguration(canvas, run, options, notes);
  // Cairo keeps the first error in the context and ignores later drawing, so one check here covers
  // all the calls above, including a surface that could not be created.
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
    throw ToolError(std::string("drawing failed: ") + cairo_status_to_string(cairo_status(cr)));
  cairo_surface_flush(surface);
  if (format == ImageFormat::Png) {
    if (cairo_surface_write_to_png_stream(surface, appendBytes, &bytes) != CAIRO_STATUS_SUCCESS)
      throw ToolError("the PNG could not be encoded");
  }
  // The SVG and PDF surfaces write out the rest of their document only now, so bytes is not
  // complete before this call.
  cairo_surface_finish(surface);
  return bytes;
}

}  // namespace velk::tools

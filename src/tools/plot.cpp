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

#include "tools/export.hpp"
#include "tools/text.hpp"

namespace velk::tools {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr const char* kFont = "DejaVu Sans";

struct Rgb {
  double r, g, b;
};

Rgb rgb(const std::string& hex) {
  const auto part = [&](std::size_t at) { return std::stoi(hex.substr(at, 2), nullptr, 16) / 255.0; };
  return {part(1), part(3), part(5)};
}

void setColour(cairo_t* cr, const std::string& hex, double alpha = 1.0) {
  const Rgb c = rgb(hex);
  cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void font(cairo_t* cr, double size, bool bold = false) {
  cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

double textWidth(cairo_t* cr, const std::string& s) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  return e.x_advance;
}

// Text with its left, centre or right (align 0, 0.5, 1) at x and its
// lower-case middle at y, so labels line up with ticks and markers.
void label(cairo_t* cr, double x, double y, const std::string& s, double align = 0.0) {
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  const double w = textWidth(cr, s);
  cairo_move_to(cr, x - align * w, y + fe.ascent * 0.36);
  cairo_show_text(cr, s.c_str());
}

// Axis ticks at 1, 2 or 5 times a power of ten.
std::vector<double> niceTicks(double lo, double hi, int most) {
  std::vector<double> ticks;
  if (!(hi > lo)) return {lo};
  const double raw = (hi - lo) / std::max(1, most);
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  double step = power;
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= raw) {
      step = m * power;
      break;
    }
  for (double t = std::ceil(lo / step - 1e-9) * step; t <= hi + step * 1e-9; t += step)
    ticks.push_back(std::abs(t) < step * 1e-9 ? 0.0 : t);
  return ticks;
}

std::string tickText(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

void arrow(cairo_t* cr, double x0, double y0, double x1, double y1, double head) {
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);
  const double a = std::atan2(y1 - y0, x1 - x0);
  cairo_move_to(cr, x1, y1);
  cairo_line_to(cr, x1 - head * std::cos(a - 0.45), y1 - head * std::sin(a - 0.45));
  cairo_line_to(cr, x1 - head * std::cos(a + 0.45), y1 - head * std::sin(a + 0.45));
  cairo_close_path(cr);
  cairo_fill(cr);
}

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

std::string subtitle(const RunFolder& run) {
  std::string s = std::to_string(run.legislators.size()) + " legislators, " + std::to_string(run.rollCalls.size()) +
                  " roll calls, " + std::to_string(run.control.nDims) +
                  (run.control.nDims == 1 ? " dimension" : " dimensions");
  if (run.fit.known) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", run.fit.apre);
    s += ": " + percent(run.fit.correctShare) + " of votes classified correctly, APRE " + buf;
  }
  return s;
}

void titles(cairo_t* cr, double width, const std::string& title, const std::string& sub) {
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  font(cr, 20, true);
  label(cr, width / 2, 26, title, 0.5);
  font(cr, 14);
  cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
  label(cr, width / 2, 50, sub, 0.5);
}

void legendEntry(cairo_t* cr, double x, double y, const std::string& colour, const std::string& text) {
  setColour(cr, colour, 0.9);
  cairo_arc(cr, x + 6, y, 5.5, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  label(cr, x + 18, y, text);
}

std::string groupLegend(const Groups& g, std::size_t k) {
  return (g.order[k].empty() ? std::string("unknown") : g.order[k]) + " (" + std::to_string(g.counts[k]) + ")";
}

constexpr double kConfigTop = 70, kConfigBottom = 62, kConfigLeft = 78;

double configurationLegendWidth(cairo_t* cr, const Groups& g, const PlotOptions& o, bool cuts) {
  const bool legend = g.order.size() > 1 || !g.order.front().empty();
  font(cr, 14);
  double legendWidth = 0;
  if (legend) {
    legendWidth = textWidth(cr, o.group);
    for (std::size_t k = 0; k < g.order.size(); ++k) legendWidth = std::max(legendWidth, 18 + textWidth(cr, groupLegend(g, k)));
  }
  if (cuts) {
    legendWidth = std::max(legendWidth, 30 + textWidth(cr, "cutting line"));
    font(cr, 12);
    legendWidth = std::max({legendWidth, 30 + textWidth(cr, "arrow: yea side"), 30 + textWidth(cr, "number: roll call")});
  }
  return legendWidth;
}

double configurationRight(double legendWidth) { return legendWidth > 0 ? legendWidth + 36 : 24; }

// Two or more dimensions: the first two in the unit circle.
void drawConfiguration(cairo_t* cr, double W, double H, const RunFolder& run, const PlotOptions& o,
                       std::vector<std::string>* notes) {
  const Groups g = legislatorGroups(run, o.group);
  const std::vector<int> cuts = chosenRollCalls(run, o);
  const bool legend = g.order.size() > 1 || !g.order.front().empty();
  const double legendWidth = configurationLegendWidth(cr, g, o, !cuts.empty());
  const double top = kConfigTop, bottom = kConfigBottom, left = kConfigLeft, right = configurationRight(legendWidth);
  const double S = std::max(100.0, std::min(W - left - right, H - top - bottom));
  const double x0 = left + std::max(0.0, (W - left - right - S) / 2);
  const double y0 = top + std::max(0.0, (H - top - bottom - S) / 2);
  const double R = 1.1;
  const auto px = [&](double x) { return x0 + (x + R) / (2 * R) * S; };
  const auto py = [&](double y) { return y0 + (R - y) / (2 * R) * S; };

  titles(cr, W, o.title.empty() ? run.control.title : o.title, subtitle(run));

  // Frame, ticks and the two zero lines.
  cairo_set_line_width(cr, 1);
  cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
  cairo_rectangle(cr, x0, y0, S, S);
  cairo_stroke(cr);
  font(cr, 13);
  for (double t : {-1.0, -0.5, 0.0, 0.5, 1.0}) {
    cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
    cairo_move_to(cr, px(t), y0 + S);
    cairo_line_to(cr, px(t), y0 + S + 6);
    cairo_move_to(cr, x0, py(t));
    cairo_line_to(cr, x0 - 6, py(t));
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    label(cr, px(t), y0 + S + 18, tickText(t), 0.5);
    label(cr, x0 - 10, py(t), tickText(t), 1.0);
  }
  cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
  const double dashes[] = {4, 4};
  cairo_set_dash(cr, dashes, 2, 0);
  cairo_move_to(cr, px(-R), py(0));
  cairo_line_to(cr, px(R), py(0));
  cairo_move_to(cr, px(0), py(-R));
  cairo_line_to(cr, px(0), py(R));
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
  cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
  cairo_set_line_width(cr, 1.2);
  cairo_arc(cr, px(0), py(0), S / (2 * R), 0, 2 * kPi);
  cairo_stroke(cr);

  font(cr, 15);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  label(cr, x0 + S / 2, y0 + S + 44, "First dimension", 0.5);
  cairo_save(cr);
  cairo_translate(cr, x0 - 52, y0 + S / 2);
  cairo_rotate(cr, -kPi / 2);
  label(cr, 0, 0, "Second dimension", 0.5);
  cairo_restore(cr);

  // Legislators, the largest group first so that small groups stay visible.
  const double r = std::max(3.0, S / 135);
  cairo_set_line_width(cr, 0.8);
  for (std::size_t k = 0; k < g.order.size(); ++k)
    for (std::size_t i = 0; i < run.legislators.size(); ++i) {
      if (g.of[i] != g.order[k]) continue;
      const auto& c = run.legislators[i].coords;
      if (c.size() < 2 || std::isnan(c[0]) || std::isnan(c[1])) continue;
      cairo_arc(cr, px(c[0]), py(c[1]), r, 0, 2 * kPi);
      setColour(cr, g.colours[k], 0.85);
      cairo_fill_preserve(cr);
      cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
      cairo_stroke(cr);
    }

  // Cutting lines: the trace of each chosen plane in the picture's plane,
  // with an arrow from its middle to the yea side.
  static const double kAlong[] = {0.62, 0.3, 0.8, 0.46};
  std::size_t drawn = 0;
  std::vector<std::pair<double, double>> numbers;  // where the numbers went, in pixels
  for (int row : cuts) {
    const RollCallResult& rc = run.rollCalls[static_cast<std::size_t>(row - 1)];
    const double n1 = rc.normal.size() > 0 ? rc.normal[0] : 0, n2 = rc.normal.size() > 1 ? rc.normal[1] : 0;
    const double len = std::hypot(n1, n2);
    if (len < 1e-6) {
      if (notes) notes->push_back("roll call " + std::to_string(row) + ": its plane is perpendicular to the picture");
      continue;
    }
    const double ux = n1 / len, uy = n2 / len;
    const double d = rc.cut / len;  // distance of the line from the centre
    if (std::abs(d) >= 1.0) {
      if (notes) notes->push_back("roll call " + std::to_string(row) + ": its cut lies outside the unit circle");
      continue;
    }
    const double t = std::sqrt(1 - d * d);
    const double ax = d * ux - t * uy, ay = d * uy + t * ux, bx = d * ux + t * uy, by = d * uy - t * ux;
    cairo_set_source_rgb(cr, 0.13, 0.13, 0.13);
    cairo_set_line_width(cr, 1.8);
    cairo_move_to(cr, px(ax), py(ay));
    cairo_line_to(cr, px(bx), py(by));
    cairo_stroke(cr);
    // The arrow sits on the upper part of the line, at a point that changes
    // from one line to the next, so that lines crossing near the centre (or
    // lying close together) keep their marks apart.
    const double along = kAlong[drawn++ % 4];
    // The number goes beside the upper end, or the lower one when the upper
    // would sit on the number of a line drawn before.
    const bool aUpper = ay >= by;
    double ex = aUpper ? ax : bx, ey = aUpper ? ay : by;
    // When both are taken the number moves sideways until it is clear.
    const auto clash = [&](double x, double y, double shift) {
      for (const auto& [lx, ly] : numbers)
        if (std::abs(px(x * 1.05) + shift - lx) < 30 && std::abs(py(y * 1.05) - ly) < 16) return true;
      return false;
    };
    double shift = 0;
    if (clash(ex, ey, 0)) {
      if (!clash(aUpper ? bx : ax, aUpper ? by : ay, 0)) {
        ex = aUpper ? bx : ax;
        ey = aUpper ? by : ay;
      } else {
        const double step = ex * 1.05 < -0.3 ? -32 : 32;
        while (clash(ex, ey, shift) && std::abs(shift) < 400) shift += step;
      }
    }
    numbers.emplace_back(px(ex * 1.05) + shift, py(ey * 1.05));
    const int side = yeaSide(rc);
    if (side != 0) {
      const double mx = d * ux + (ex - d * ux) * along, my = d * uy + (ey - d * uy) * along;
      const double tipx = mx + side * 0.11 * ux, tipy = my + side * 0.11 * uy;
      cairo_set_line_width(cr, 2);
      arrow(cr, px(mx), py(my), px(tipx), py(tipy), 9);
      font(cr, 12, true);
      label(cr, px(mx + side * 0.17 * ux), py(my + side * 0.17 * uy), "yea", 0.5);
    }
    font(cr, 13, true);
    cairo_set_source_rgb(cr, 0.13, 0.13, 0.13);
    label(cr, px(ex * 1.05) + shift, py(ey * 1.05), std::to_string(rc.row),
          ex * 1.05 < -0.3 ? 1.0 : ex * 1.05 > 0.3 ? 0.0 : 0.5);
  }

  // Legend.
  double ly = y0 + 12;
  const double lx = x0 + S + 24;
  if (legend) {
    font(cr, 14, true);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    label(cr, lx, ly, o.group);
    font(cr, 14);
    for (std::size_t k = 0; k < g.order.size(); ++k) {
      ly += 22;
      legendEntry(cr, lx, ly, g.colours[k], groupLegend(g, k));
    }
    ly += 34;
  }
  if (!cuts.empty()) {
    cairo_set_source_rgb(cr, 0.13, 0.13, 0.13);
    cairo_set_line_width(cr, 1.8);
    cairo_move_to(cr, lx, ly);
    cairo_line_to(cr, lx + 22, ly);
    cairo_stroke(cr);
    font(cr, 14);
    label(cr, lx + 30, ly, "cutting line");
    ly += 20;
    font(cr, 12);
    label(cr, lx + 30, ly, "arrow: yea side");
    ly += 18;
    label(cr, lx + 30, ly, "number: roll call");
  }
}

// One dimension: the ranks along the line, one lane per group.
void drawRanks(cairo_t* cr, double W, double H, const RunFolder& run, const PlotOptions& o) {
  const Groups g = legislatorGroups(run, o.group);
  const std::vector<int> cuts = chosenRollCalls(run, o);
  const double n = static_cast<double>(run.legislators.size());
  font(cr, 14);
  double laneLabel = 0;
  for (std::size_t k = 0; k < g.order.size(); ++k) laneLabel = std::max(laneLabel, textWidth(cr, groupLegend(g, k)));
  const double top = 78 + (cuts.empty() ? 0.0 : 22.0 * static_cast<double>(std::min<std::size_t>(cuts.size(), 3))), bottom = 64, left = laneLabel + 34, right = 28;
  const double PW = std::max(100.0, W - left - right), PH = std::max(60.0, H - top - bottom);
  const auto px = [&](double rank) { return left + (rank - 0.5) / std::max(1.0, n) * PW; };

  titles(cr, W, o.title.empty() ? run.control.title : o.title, subtitle(run));
  cairo_set_line_width(cr, 1);
  cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
  cairo_rectangle(cr, left, top, PW, PH);
  cairo_stroke(cr);
  font(cr, 13);
  std::vector<double> ticks = niceTicks(1, std::max(2.0, n), 8);
  if (ticks.empty() || ticks.front() > 1) ticks.insert(ticks.begin(), 1);
  for (double t : ticks) {
    if (t < 1 || t > std::max(1.0, n)) continue;
    cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
    cairo_move_to(cr, px(t), top + PH);
    cairo_line_to(cr, px(t), top + PH + 6);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    label(cr, px(t), top + PH + 18, tickText(t), 0.5);
  }
  font(cr, 15);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  label(cr, left + PW / 2, top + PH + 44, "Rank on the dimension", 0.5);

  const double lane = PH / static_cast<double>(g.order.size());
  const double r = std::max(3.0, std::min(lane / 6, 6.0));
  for (std::size_t k = 0; k < g.order.size(); ++k) {
    const double cy = top + lane * (static_cast<double>(k) + 0.5);
    if (k > 0) {
      cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
      cairo_move_to(cr, left, top + lane * static_cast<double>(k));
      cairo_line_to(cr, left + PW, top + lane * static_cast<double>(k));
      cairo_stroke(cr);
    }
    font(cr, 14);
    setColour(cr, g.colours[k]);
    label(cr, left - 10, cy, groupLegend(g, k), 1.0);
    cairo_set_line_width(cr, 0.8);
    for (std::size_t i = 0; i < run.legislators.size(); ++i) {
      if (g.of[i] != g.order[k] || std::isnan(run.legislators[i].measure)) continue;
      // A small fixed spread within the lane keeps tied ranks apart.
      const double jitter = (static_cast<double>((i * 37) % 7) - 3.0) / 3.0 * std::min(lane * 0.3, 3.0 * r);
      cairo_arc(cr, px(run.legislators[i].measure), cy + jitter, r, 0, 2 * kPi);
      setColour(cr, g.colours[k], 0.8);
      cairo_fill_preserve(cr);
      cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
      cairo_stroke(cr);
    }
  }
  // Cut ranks, their numbers and yea arrows above the frame; a cut close to
  // an earlier one takes the next level up, so that the marks stay apart.
  std::vector<double> levelEnds;
  for (int row : cuts) {
    const RollCallResult& rc = run.rollCalls[static_cast<std::size_t>(row - 1)];
    const double x = px(rc.cut);
    cairo_set_source_rgb(cr, 0.13, 0.13, 0.13);
    cairo_set_line_width(cr, 1.6);
    const double dashes[] = {6, 3};
    cairo_set_dash(cr, dashes, 2, 0);
    cairo_move_to(cr, x, top);
    cairo_line_to(cr, x, top + PH);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    // The yea side is below the cut rank when the low code is a yea.
    const int side = yeaSide(rc);
    font(cr, 12, true);
    const std::string number = std::to_string(row);
    const double span = 70 + textWidth(cr, number);
    const double from = side < 0 ? x - span : x - 10, to = side < 0 ? x + 10 : x + span;
    std::size_t level = 0;
    while (level < levelEnds.size() && levelEnds[level] > from) ++level;
    if (level == levelEnds.size()) levelEnds.push_back(0);
    levelEnds[level] = to;
    const double y = top - 12 - 22.0 * static_cast<double>(level);
    if (level > 0) {
      cairo_set_line_width(cr, 0.8);
      cairo_move_to(cr, x, top);
      cairo_line_to(cr, x, y);
      cairo_stroke(cr);
    }
    const double dir = side < 0 ? -1.0 : 1.0;
    label(cr, x - dir * 4, y, number, side < 0 ? 0.0 : 1.0);
    if (side != 0) {
      cairo_set_line_width(cr, 2);
      arrow(cr, x, y, x + side * 24, y, 8);
      label(cr, x + side * 30, y, "yea", side > 0 ? 0.0 : 1.0);
    }
  }
}

void drawScree(cairo_t* cr, double W, double H, const RunFolder& run, const PlotOptions& o) {
  const std::string title = "Eigenvalues of the starting configuration";
  titles(cr, W, title, o.title.empty() ? run.control.title : o.title);
  const auto& e = run.eigenvalues;
  const double top = 76, bottom = 66, left = 84, right = 28;
  const double PW = std::max(100.0, W - left - right), PH = std::max(60.0, H - top - bottom);
  double lo = 0, hi = 1;
  for (const EigenRow& row : e) {
    lo = std::min({lo, row.value, row.productValue});
    hi = std::max({hi, row.value, row.productValue});
  }
  const std::vector<double> ticks = niceTicks(lo, hi, 6);
  lo = std::min(lo, ticks.front());
  hi = std::max(hi * 1.04, ticks.back());
  const double nx = static_cast<double>(std::max<std::size_t>(e.size(), 1));
  const auto px = [&](double x) { return left + (x - 0.5) / nx * PW; };
  const auto py = [&](double y) { return top + (hi - y) / (hi - lo) * PH; };

  cairo_set_line_width(cr, 1);
  font(cr, 13);
  for (double t : ticks) {
    cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
    cairo_move_to(cr, left, py(t));
    cairo_line_to(cr, left + PW, py(t));
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    label(cr, left - 10, py(t), tickText(t), 1.0);
  }
  for (std::size_t k = 0; k < e.size(); ++k) {
    const double x = static_cast<double>(k + 1);
    if (PW / nx < 28 && k % 2 == 1) continue;
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    label(cr, px(x), top + PH + 18, std::to_string(k + 1), 0.5);
  }
  cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
  cairo_rectangle(cr, left, top, PW, PH);
  cairo_stroke(cr);
  font(cr, 15);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  label(cr, left + PW / 2, top + PH + 44, "Rank of the eigenvalue", 0.5);
  cairo_save(cr);
  cairo_translate(cr, left - 58, top + PH / 2);
  cairo_rotate(cr, -kPi / 2);
  label(cr, 0, 0, "Eigenvalue", 0.5);
  cairo_restore(cr);

  const auto series = [&](bool products, const std::string& colour) {
    setColour(cr, colour);
    cairo_set_line_width(cr, 2);
    if (products) {
      const double dashes[] = {6, 4};
      cairo_set_dash(cr, dashes, 2, 0);
    }
    for (std::size_t k = 0; k < e.size(); ++k) {
      const double v = products ? e[k].productValue : e[k].value;
      if (k == 0)
        cairo_move_to(cr, px(1), py(v));
      else
        cairo_line_to(cr, px(static_cast<double>(k + 1)), py(v));
    }
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    for (std::size_t k = 0; k < e.size(); ++k) {
      const double v = products ? e[k].productValue : e[k].value;
      const double x = px(static_cast<double>(k + 1)), y = py(v);
      if (products) {
        cairo_rectangle(cr, x - 4, y - 4, 8, 8);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill_preserve(cr);
        setColour(cr, colour);
        cairo_set_line_width(cr, 1.6);
        cairo_stroke(cr);
      } else {
        cairo_arc(cr, x, y, 4.5, 0, 2 * kPi);
        setColour(cr, colour);
        cairo_fill(cr);
      }
    }
  };
  series(true, "#e69f00");
  series(false, "#1f5fbf");
  // The shares of the leading eigenvalues say how much one or two
  // dimensions carry.
  font(cr, 12, true);
  setColour(cr, "#1f5fbf");
  for (std::size_t k = 0; k < e.size() && k < 2; ++k)
    label(cr, px(static_cast<double>(k + 1)) + 9, py(e[k].value) - (k == 0 ? 0 : 14), fixed1(e[k].percent) + "%");

  // Legend on the right, below the leading eigenvalues and above the tail
  // where the curves have fallen off.
  font(cr, 14);
  const std::string a = "double-centred squared disagreements", b = "mean products of centred votes";
  const double lw = std::max(textWidth(cr, a), textWidth(cr, b)) + 44;
  const double lx = left + PW - lw - 12, ly = top + PH * 0.3;
  cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
  cairo_rectangle(cr, lx - 8, ly - 16, lw + 8, 54);
  cairo_fill(cr);
  setColour(cr, "#1f5fbf");
  cairo_set_line_width(cr, 2);
  cairo_move_to(cr, lx, ly);
  cairo_line_to(cr, lx + 28, ly);
  cairo_stroke(cr);
  cairo_arc(cr, lx + 14, ly, 4.5, 0, 2 * kPi);
  cairo_fill(cr);
  setColour(cr, "#e69f00");
  const double dashes[] = {6, 4};
  cairo_set_dash(cr, dashes, 2, 0);
  cairo_move_to(cr, lx, ly + 24);
  cairo_line_to(cr, lx + 28, ly + 24);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  label(cr, lx + 38, ly, a);
  label(cr, lx + 38, ly + 24, b);
  if (e.empty()) {
    font(cr, 16);
    label(cr, left + PW / 2, top + PH / 2, "the detailed log holds no eigenvalue table", 0.5);
  }
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

void releaseDrawingCaches() {
  cairo_debug_reset_static_data();
  FcFini();
}

ImageFormat formatOf(const std::string& path) {
  const std::string p = lower(path);
  const auto ends = [&](const char* s) {
    const std::string x(s);
    return p.size() >= x.size() && p.compare(p.size() - x.size(), x.size(), x) == 0;
  };
  if (ends(".png")) return ImageFormat::Png;
  if (ends(".svg")) return ImageFormat::Svg;
  if (ends(".pdf")) return ImageFormat::Pdf;
  throw ToolError(path + ": expected a file name ending in .png, .svg or .pdf");
}

std::vector<int> chosenRollCalls(const RunFolder& run, const PlotOptions& o) {
  std::vector<int> rows;
  const int n = static_cast<int>(run.rollCalls.size());
  for (int r : o.rollCalls) {
    if (r < 1 || r > n)
      throw ToolError("roll call " + std::to_string(r) + ": expected a row from 1 to " + std::to_string(n));
    if (std::find(rows.begin(), rows.end(), r) == rows.end()) rows.push_back(r);
  }
  if (o.closest > 0) {
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) order[static_cast<std::size_t>(j)] = j + 1;
    const auto margin = [&](int row) {
      const RollCallResult& r = run.rollCalls[static_cast<std::size_t>(row - 1)];
      return std::abs(r.yeas - r.nays);
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return margin(a) < margin(b); });
    int added = 0;
    for (int row : order) {
      if (added == o.closest) break;
      if (std::find(rows.begin(), rows.end(), row) != rows.end()) continue;
      rows.push_back(row);
      ++added;
    }
  }
  return rows;
}

Groups legislatorGroups(const RunFolder& run, const std::string& column) {
  Groups g;
  std::map<std::string, int> count;
  std::vector<std::string> first;
  for (std::size_t i = 0; i < run.legislators.size(); ++i) {
    std::string v = run.memberValue(i, column);
    if (count[v]++ == 0) first.push_back(v);
    g.of.push_back(std::move(v));
  }
  g.order = first;
  std::stable_sort(g.order.begin(), g.order.end(), [&](const std::string& a, const std::string& b) {
    if (a.empty() != b.empty()) return b.empty();  // unknown last
    return count[a] > count[b];
  });
  // The customary colours of the two large US parties; others take a
  // palette that stays distinct for colour-blind readers.
  static const char* palette[] = {"#009e73", "#e69f00", "#cc79a7", "#56b4e9", "#d55e00", "#0072b2", "#7f6a00", "#8c564b"};
  std::size_t next = 0;
  for (const std::string& v : g.order) {
    const std::string l = lower(v);
    g.counts.push_back(count[v]);
    if (v.empty())
      g.colours.emplace_back(g.order.size() == 1 ? "#1f5fbf" : "#9a9a9a");
    else if (l == "d" || l == "dem" || l == "democrat" || l == "democratic" || l == "100")
      g.colours.emplace_back("#1f5fbf");
    else if (l == "r" || l == "rep" || l == "republican" || l == "200")
      g.colours.emplace_back("#d62728");
    else
      g.colours.emplace_back(palette[next++ % (sizeof palette / sizeof *palette)]);
  }
  return g;
}

std::string drawPlot(const RunFolder& run, PlotKind kind, const PlotOptions& options, ImageFormat format,
                     std::vector<std::string>* notes) {
  const bool flat = kind == PlotKind::Configuration && run.oneDimensional();
  const int W = options.width > 0 ? options.width : 800;
  int H = options.height > 0 ? options.height : (kind == PlotKind::Configuration && !flat ? 800 : flat ? 500 : 600);
  if (options.height <= 0 && kind == PlotKind::Configuration && !flat && !run.legislators.empty()) {
    // As tall as the square plot that the width leaves beside the legend.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* measure = cairo_create(scratch);
    const double legend = configurationLegendWidth(measure, legislatorGroups(run, options.group),
                                                   options, !chosenRollCalls(run, options).empty());
    cairo_destroy(measure);
    cairo_surface_destroy(scratch);
    const double side = W - kConfigLeft - configurationRight(legend);
    H = static_cast<int>(std::lround(std::max(150.0, side + kConfigTop + kConfigBottom)));
  }
  if (W < 200 || H < 150 || W > 20000 || H > 20000)
    throw ToolError("the picture's size must be from 200 x 150 to 20000 x 20000 pixels");
  if (kind == PlotKind::Configuration && run.legislators.empty()) throw ToolError("the run has no legislators");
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
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  if (kind == PlotKind::Scree)
    drawScree(cr, W, H, run, options);
  else if (flat)
    drawRanks(cr, W, H, run, options);
  else
    drawConfiguration(cr, W, H, run, options, notes);
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
    throw ToolError(std::string("drawing failed: ") + cairo_status_to_string(cairo_status(cr)));
  cairo_surface_flush(surface);
  if (format == ImageFormat::Png) {
    if (cairo_surface_write_to_png_stream(surface, appendBytes, &bytes) != CAIRO_STATUS_SUCCESS)
      throw ToolError("the PNG could not be encoded");
  }
  cairo_surface_finish(surface);
  return bytes;
}

}  // namespace velk::tools

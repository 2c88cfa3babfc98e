// The pictures decode: a PNG that cairo reads back at the asked size, an SVG
// that an XML parser takes, a PDF with its header and trailer.
#include <gtest/gtest.h>

#include <cairo.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cstring>
#include <tuple>

#include "support.hpp"
#include "tools/plot.hpp"
#include "tools/report.hpp"
#include "tools/run_folder.hpp"
#include "tools/text.hpp"

namespace velk::tools {
namespace {

using testing::source;

// The zeros double as the failure value: a picture that does not decode stays 0 by 0 and fails the
// size checks of the callers.
struct PngSize {
  int width = 0, height = 0;
};

// Cairo pulls the bytes through a callback, so the picture is decoded from memory without a
// temporary file. The Reader carries the position from one call to the next.
PngSize decodePng(const std::string& bytes) {
  struct Reader {
    const std::string* bytes;
    std::size_t at = 0;
  } reader{&bytes};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* data, unsigned int length) {
        auto* r = static_cast<Reader*>(closure);
        // A request past the end is a read error, so a truncated PNG fails to decode instead of
        // reading beyond the string.
        if (r->at + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, r->bytes->data() + r->at, length);
        r->at += length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
  PngSize size;
  // Cairo reports failure through the status of the surface it returns, not through a null
  // pointer, so the status comes before the size. The surface is destroyed in both cases.
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    size.width = cairo_image_surface_get_width(s);
    size.height = cairo_image_surface_get_height(s);
  }
  cairo_surface_destroy(s);
  return size;
}

bool parsesAsXml(const std::string& text) {
  // NONET keeps libxml from fetching anything over the network, and the other two flags keep its
  // messages out of the test output. Malformed text gives a null document.
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "plot.svg", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  // The null check must come first. The root's name belongs to the document, so the answer is
  // worked out before xmlFreeDoc.
  const bool ok = doc != nullptr && xmlDocGetRootElement(doc) != nullptr &&
                  std::strcmp(reinterpret_cast<const char*>(xmlDocGetRootElement(doc)->name), "svg") == 0;
  xmlFreeDoc(doc);
  return ok;
}

// One case of the Pictures test: name becomes the suffix of the test's name, run is a folder under
// tests/tools/runs, and kind selects the drawing.
struct Picture {
  const char* name;
  const char* run;
  PlotKind kind;
};

class Pictures : public ::testing::TestWithParam<Picture> {};

TEST_P(Pictures, DecodeInEveryFormat) {
  const RunFolder run = readRunFolder(source(std::string("tests/tools/runs/") + GetParam().run));
  PlotOptions o;
  // The same options go to each kind, so the scree plot also has to accept the settings for cuts.
  o.closest = 2;
  o.rollCalls = {"108:1"};
  const std::string png = drawPlot(run, GetParam().kind, o, ImageFormat::Png);
  ASSERT_GT(png.size(), 8u);
  // The eight signature bytes of PNG. The length is given explicitly, so the comparison covers
  // exactly these bytes.
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  const PngSize size = decodePng(png);
  // Default width is the same for the three cases, but the height depends on the run and kind, so
  // it only gets a lower bound here; SizesAndScale checks the exact values.
  EXPECT_EQ(size.width, 800);
  EXPECT_GT(size.height, 300);
  EXPECT_TRUE(parsesAsXml(drawPlot(run, GetParam().kind, o, ImageFormat::Svg)));
  const std::string pdf = drawPlot(run, GetParam().kind, o, ImageFormat::Pdf);
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  // Searching the last 16 bytes leaves room for a line end after the marker, while a marker
  // further up in the file does not count.
  EXPECT_NE(pdf.find("%%EOF", pdf.size() - 16), std::string::npos);

  // With both sizes set, the picture must match them exactly, whatever its default proportions.
  o.width = 400;
  o.height = 300;
  const PngSize small = decodePng(drawPlot(run, GetParam().kind, o, ImageFormat::Png));
  EXPECT_EQ(small.width, 400);
  EXPECT_EQ(small.height, 300);
}

INSTANTIATE_TEST_SUITE_P(Runs, Pictures,
                         ::testing::Values(Picture{"configuration2d", "small2d", PlotKind::Configuration},
                                           Picture{"ranks1d", "small1d", PlotKind::Configuration},
                                           Picture{"scree", "small2d", PlotKind::Scree}),
                         [](const auto& p) { return std::string(p.param.name); });

// Whatever the number of cuts drawn, every text of the picture (titles,
// ticks, legend, and above all the cut labels) lies inside the image and
// clear of every other, and each chosen cut has its label.
struct Crowd {
  // One layout case: the run folder, how many of the closest roll calls to draw as cuts, and the
  // picture's width in pixels.
  const char* run;
  int cuts;
  int width;
};

class LabelLayout : public ::testing::TestWithParam<Crowd> {};

TEST_P(LabelLayout, TextsInsideAndApart) {
  const Crowd& c = GetParam();
  const RunFolder run = readRunFolder(source(std::string("tests/tools/runs/") + c.run));
  PlotOptions o;
  o.closest = c.cuts;
  o.width = c.width;
  PlotLayout layout;
  std::vector<std::string> notes;
  // The layout reports the box of each text as drawn, so the test checks positions without reading
  // pixels.
  drawPlot(run, PlotKind::Configuration, o, ImageFormat::Png, &notes, &layout);
  // gtest evaluates the streamed message only on failure, that is when notes has an element, so
  // front() is not called on an empty vector.
  EXPECT_TRUE(notes.empty()) << notes.front();
  int labels = 0;
  for (std::size_t i = 0; i < layout.texts.size(); ++i) {
    const TextBox& a = layout.texts[i];
    labels += a.cutLabel ? 1 : 0;
    EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.w <= layout.width && a.y + a.h <= layout.height)
        << "'" << a.text << "' at " << a.x << "," << a.y << " size " << a.w << "x" << a.h;
    // Starting at i + 1 compares each pair once and spares a text from being compared with itself.
    for (std::size_t k = i + 1; k < layout.texts.size(); ++k) {
      const TextBox& b = layout.texts[k];
      // Two boxes are apart if one ends before the other begins along either axis. Touching edges
      // pass: a box at x = 10 of width 30 ends at 40 and may stand beside one starting at 40.
      const bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
      EXPECT_TRUE(apart) << "'" << a.text << "' and '" << b.text << "' overlap";
    }
  }
  // Without this count, a layout could pass the overlap checks simply by dropping labels.
  EXPECT_EQ(labels, c.cuts);
}

INSTANTIATE_TEST_SUITE_P(Cuts, LabelLayout,
                         ::testing::Values(Crowd{"small1d", 1, 800}, Crowd{"small1d", 5, 800},
                                           Crowd{"small1d", 10, 800}, Crowd{"small1d", 20, 800},
                                           Crowd{"small2d", 1, 800}, Crowd{"small2d", 5, 800},
                                           Crowd{"small2d", 10, 800}, Crowd{"small2d", 20, 800},
                                           Crowd{"small1d", 20, 400}, Crowd{"small2d", 20, 1600}),
                         [](const auto& p) {
                           // The width has to be part of the name: small1d with 20 cuts occurs at
                           // 800 and at 400, and gtest needs distinct names, here small1d_20_w800
                           // and small1d_20_w400.
                           return std::string(p.param.run) + "_" + std::to_string(p.param.cuts) + "_w" +
                                  std::to_string(p.param.width);
                         });

// A group's name of thousands of bytes (or one that only looks so) neither
// squeezes the plot nor leaves the picture: it is cut with an ellipsis, its
// count kept.
TEST(Plot, LongGroupNamesAreCutToFit) {
  for (const char* fixture : {"small2d", "small1d"}) {
    SCOPED_TRACE(fixture);
    RunFolder run = readRunFolder(source(std::string("tests/tools/runs/") + fixture));
    // 6001 bytes with one space in the middle, so breaking the name at the space would still leave
    // halves far too long for the picture.
    const std::string name = std::string(3000, 'P') + " " + std::string(3000, 'Q');
    for (auto& m : run.members)
      if (m && m->cells["party"] == "I") m->cells["party"] = name;
    PlotOptions o;
    o.closest = 2;
    PlotLayout layout;
    drawPlot(run, PlotKind::Configuration, o, ImageFormat::Png, nullptr, &layout);
    bool cut = false;
    for (const TextBox& t : layout.texts) {
      EXPECT_TRUE(t.x >= 0 && t.y >= 0 && t.x + t.w <= layout.width && t.y + t.h <= layout.height)
          << "'" << t.text.substr(0, 40) << "...' at " << t.x << "," << t.y << " size " << t.w << "x" << t.h;
      // rfind with position 0 tests for a prefix. The legend entry is recognised by its start,
      // because its end has been cut away.
      if (t.text.rfind("PPP", 0) == 0) {
        cut = true;
        // At a width of 800 the entry may take up to 240 pixels.
        EXPECT_LE(t.w, 0.3 * layout.width) << "the legend squeezes the plot";
        // The bytes are the UTF-8 ellipsis, followed by the count. Finding them together shows
        // that the name was shortened before the count was added, not the finished entry cut at
        // its end.
        EXPECT_NE(t.text.find("\xE2\x80\xA6 (1)"), std::string::npos) << t.text.substr(0, 40);
      }
    }
    // Guards against an empty success: if no text began with PPP, the checks inside the loop would
    // not have run.
    EXPECT_TRUE(cut) << "the group's name is not in the picture";
  }
}

// Text scales with the picture: a picture twice as wide has titles twice as
// tall; the default sizes are those the help gives.
TEST(Plot, SizesAndScale) {
  const RunFolder two = readRunFolder(source("tests/tools/runs/small2d"));
  const RunFolder one = readRunFolder(source("tests/tools/runs/small1d"));
  // Returns the picture's width and height and the height of its first text, which the test takes
  // as the title. A width of 0 asks for the default size.
  const auto titleHeight = [](const RunFolder& run, int width, PlotKind kind = PlotKind::Configuration) {
    PlotOptions o;
    o.width = width;
    PlotLayout layout;
    drawPlot(run, kind, o, ImageFormat::Svg, nullptr, &layout);
    return std::make_tuple(layout.width, layout.height, layout.texts.front().h);
  };
  const auto [w2, h2, t2] = titleHeight(two, 0);
  EXPECT_EQ(w2, 800);
  EXPECT_EQ(h2, 800);
  const auto [w1, h1, t1] = titleHeight(one, 0);
  EXPECT_EQ(h1, 500);
  const auto [ws, hs, ts] = titleHeight(two, 0, PlotKind::Scree);
  EXPECT_EQ(hs, 600);
  // Only the width is given, and the height follows in proportion: 800 by 800 becomes 1600 by
  // 1600.
  const auto [wb, hb, tb] = titleHeight(two, 1600);
  EXPECT_EQ(hb, 1600);
  // Half a pixel of slack, since measured text heights need not double exactly.
  EXPECT_NEAR(tb, 2 * t2, 0.5);
  (void)w1, (void)t1, (void)ws, (void)ts, (void)wb;
}

// The pair of dimensions drawn: any two of the run's, named in the axis
// titles; anything else is a bad argument.
TEST(Plot, DimensionPairs) {
  const RunFolder run = readRunFolder(source("tests/tools/runs/small2d"));
  PlotOptions o;
  // The order is free: the second dimension may be drawn across and the first upwards.
  o.dims = {2, 1};
  PlotLayout layout;
  drawPlot(run, PlotKind::Configuration, o, ImageFormat::Svg, nullptr, &layout);
  std::vector<std::string> texts;
  for (const TextBox& t : layout.texts) texts.push_back(t.text);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Second dimension"), texts.end());
  // In turn: a dimension above the run's two, the same one twice, one below 1, too few and too
  // many.
  for (const std::vector<int>& bad : std::vector<std::vector<int>>{{1, 3}, {1, 1}, {0, 2}, {1}, {1, 2, 3}}) {
    o.dims = bad;
    EXPECT_THROW(drawPlot(run, PlotKind::Configuration, o, ImageFormat::Svg), UsageError) << bad.size();
  }
  const RunFolder flat = readRunFolder(source("tests/tools/runs/small1d"));
  // This pair is valid for the run above but not for a run with one dimension, so the check
  // depends on the run and not only on the numbers.
  o.dims = {1, 2};
  EXPECT_THROW(drawPlot(flat, PlotKind::Configuration, o, ImageFormat::Svg), UsageError);
}

TEST(Plot, ChosenRollCallsAndGroups) {
  const RunFolder run = readRunFolder(source("tests/tools/runs/small2d"));
  PlotOptions o;
  // The repeated 108:5 counts once, which gives two named roll calls and three closest ones, five
  // rows. Named ones come first, in the order given.
  o.rollCalls = {"108:5", "108:5", "108:2"};
  o.closest = 3;
  const std::vector<int> rows = chosenRollCalls(run, o);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], 5);
  EXPECT_EQ(rows[1], 2);
  // Rows 2 to 4 are the closest ones, so comparing neighbours starts at k = 3. Margins must not
  // decrease, and ties are allowed.
  for (std::size_t k = 3; k < rows.size(); ++k) {
    // Row numbers count from 1 and the vector from 0.
    const auto& a = run.rollCalls[static_cast<std::size_t>(rows[k - 1] - 1)];
    const auto& b = run.rollCalls[static_cast<std::size_t>(rows[k] - 1)];
    EXPECT_LE(std::abs(a.yeas - a.nays), std::abs(b.yeas - b.nays));
  }
  o.rollCalls = {"109:21"};
  EXPECT_THROW(chosenRollCalls(run, o), UsageError);
  // Roll calls by their position in the vote record, and the labels the
  // picture gives them.
  o.rollCalls = {"position:22"};
  o.closest = 0;
  // With closest at 0 only the named roll call is left. Position 22 is labelled 109:2 in the
  // picture, so the label does not repeat the form used to ask for it.
  EXPECT_EQ(chosenRollCalls(run, o), std::vector<int>{22});
  PlotLayout layout;
  drawPlot(run, PlotKind::Configuration, o, ImageFormat::Svg, nullptr, &layout);
  std::vector<std::string> labels;
  for (const TextBox& t : layout.texts)
    if (t.cutLabel) labels.push_back(t.text);
  EXPECT_EQ(labels, std::vector<std::string>{"109:2"});

  const Groups g = legislatorGroups(run, "party");
  // Groups are ordered by size, largest first; counts and colours run parallel to order.
  EXPECT_EQ(g.order, (std::vector<std::string>{"D", "R", "I"}));
  EXPECT_EQ(g.counts, (std::vector<int>{9, 8, 1}));
  EXPECT_EQ(g.colours[0], "#1f5fbf");
  EXPECT_EQ(g.colours[1], "#d62728");
  // More groups than colours: the largest keep theirs, each colour once, and
  // the rest are drawn together as other.
  const Groups states = legislatorGroups(run, "state", 4);
  ASSERT_EQ(states.order.size(), 5u);
  EXPECT_EQ(states.otherEntry, 4);
  EXPECT_EQ(states.order[4], "other");
  int total = 0;
  for (int n : states.counts) total += n;
  EXPECT_EQ(total, 18);
  std::vector<std::string> colours = states.colours;
  // std::unique only finds equal neighbours, so the copy is sorted first. It returns the end when
  // no colour is repeated, and the entry for the rest is included in that.
  std::sort(colours.begin(), colours.end());
  EXPECT_EQ(std::unique(colours.begin(), colours.end()), colours.end());
  // The format comes from the file name's extension, whatever its case; an unsupported one is an
  // error.
  EXPECT_EQ(formatOf("a.SVG"), ImageFormat::Svg);
  EXPECT_THROW(formatOf("a.jpg"), ToolError);
}

TEST(Report, SelfContainedPage) {
  const RunFolder run = readRunFolder(source("tests/tools/runs/small2d"));
  const std::string html = reportHtml(run, PlotOptions{});
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  // Nothing is fetched: no address of another file or host anywhere.
  for (const char* outside : {"http:", "https:", "src=\"/", "src=\"file", "href=", "@import", "url("})
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  // The pictures are embedded in the page as base64 data, which is how it can do without the links
  // ruled out above.
  EXPECT_NE(html.find("data:image/svg+xml;base64,"), std::string::npos);
  EXPECT_NE(html.find("id=\"legislator-search\""), std::string::npos);
  // The name is spelt as UTF-8 bytes, so accented letters must reach the page unchanged and not as
  // entities.
  EXPECT_NE(html.find("MU\xC3\x91OZ, Jos\xC3\xA9 \xC3\x81ngel (D NM)"), std::string::npos);
  EXPECT_EQ(htmlEscape("<a href=\"x\">O'Neil & co</a>"), "&lt;a href=&quot;x&quot;&gt;O&#39;Neil &amp; co&lt;/a&gt;");
  EXPECT_EQ(base64(""), "");
  // The cases cover the padding: one byte left over gives two equals signs, two give one, and a
  // multiple of three such as the six bytes of foobar gives none.
  EXPECT_EQ(base64("f"), "Zg==");
  EXPECT_EQ(base64("fo"), "Zm8=");
  EXPECT_EQ(base64("foobar"), "Zm9vYmFy");
}

}  // namespace
}  // namespace velk::tools

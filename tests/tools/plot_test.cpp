// The pictures decode: a PNG that cairo reads back at the asked size, an SVG
// that an XML parser takes, a PDF with its header and trailer.
#include <gtest/gtest.h>

#include <cairo.h>
#include <libxml/parser.h>

#include <cstring>

#include "support.hpp"
#include "tools/plot.hpp"
#include "tools/report.hpp"
#include "tools/run_folder.hpp"
#include "tools/text.hpp"

namespace velk::tools {
namespace {

using testing::source;

struct PngSize {
  int width = 0, height = 0;
};

PngSize decodePng(const std::string& bytes) {
  struct Reader {
    const std::string* bytes;
    std::size_t at = 0;
  } reader{&bytes};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* data, unsigned int length) {
        auto* r = static_cast<Reader*>(closure);
        if (r->at + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, r->bytes->data() + r->at, length);
        r->at += length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
  PngSize size;
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    size.width = cairo_image_surface_get_width(s);
    size.height = cairo_image_surface_get_height(s);
  }
  cairo_surface_destroy(s);
  return size;
}

bool parsesAsXml(const std::string& text) {
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "plot.svg", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  const bool ok = doc != nullptr && xmlDocGetRootElement(doc) != nullptr &&
                  std::strcmp(reinterpret_cast<const char*>(xmlDocGetRootElement(doc)->name), "svg") == 0;
  xmlFreeDoc(doc);
  return ok;
}

struct Picture {
  const char* name;
  const char* run;
  PlotKind kind;
};

class Pictures : public ::testing::TestWithParam<Picture> {};

TEST_P(Pictures, DecodeInEveryFormat) {
  const RunFolder run = readRunFolder(source(std::string("tests/tools/runs/") + GetParam().run));
  PlotOptions o;
  o.closest = 2;
  o.rollCalls = {"108:1"};
  const std::string png = drawPlot(run, GetParam().kind, o, ImageFormat::Png);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  const PngSize size = decodePng(png);
  EXPECT_EQ(size.width, 800);
  EXPECT_GT(size.height, 300);
  EXPECT_TRUE(parsesAsXml(drawPlot(run, GetParam().kind, o, ImageFormat::Svg)));
  const std::string pdf = drawPlot(run, GetParam().kind, o, ImageFormat::Pdf);
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  EXPECT_NE(pdf.find("%%EOF", pdf.size() - 16), std::string::npos);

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

TEST(Plot, ChosenRollCallsAndGroups) {
  const RunFolder run = readRunFolder(source("tests/tools/runs/small2d"));
  PlotOptions o;
  o.rollCalls = {"108:5", "108:5", "108:2"};
  o.closest = 3;
  const std::vector<int> rows = chosenRollCalls(run, o);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], 5);
  EXPECT_EQ(rows[1], 2);
  for (std::size_t k = 3; k < rows.size(); ++k) {
    const auto& a = run.rollCalls[static_cast<std::size_t>(rows[k - 1] - 1)];
    const auto& b = run.rollCalls[static_cast<std::size_t>(rows[k] - 1)];
    EXPECT_LE(std::abs(a.yeas - a.nays), std::abs(b.yeas - b.nays));
  }
  o.rollCalls = {"109:21"};
  EXPECT_THROW(chosenRollCalls(run, o), ToolError);

  const Groups g = legislatorGroups(run, "party");
  EXPECT_EQ(g.order, (std::vector<std::string>{"D", "R", "I"}));
  EXPECT_EQ(g.counts, (std::vector<int>{9, 8, 1}));
  EXPECT_EQ(g.colours[0], "#1f5fbf");
  EXPECT_EQ(g.colours[1], "#d62728");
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
  EXPECT_NE(html.find("data:image/svg+xml;base64,"), std::string::npos);
  EXPECT_NE(html.find("id=\"legislator-search\""), std::string::npos);
  EXPECT_NE(html.find("MU\xC3\x91OZ, Jos\xC3\xA9 \xC3\x81ngel (D NM)"), std::string::npos);
  EXPECT_EQ(htmlEscape("<a href=\"x\">O'Neil & co</a>"),
            "&lt;a href=&quot;x&quot;&gt;O&#39;Neil &amp; co&lt;/a&gt;");
  EXPECT_EQ(base64(""), "");
  EXPECT_EQ(base64("f"), "Zg==");
  EXPECT_EQ(base64("fo"), "Zm8=");
  EXPECT_EQ(base64("foobar"), "Zm9vYmFy");
}

}  // namespace
}  // namespace velk::tools

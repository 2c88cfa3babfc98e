// The report in a real browser: Debian's chromium, headless, opens the page
// with a search in its address, runs its script without errors, filters the
// legislator table, and takes a screenshot. Skipped when chromium is not on
// PATH (the setup script installs it for the tests when VELK_WITH_BROWSER=1).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "support.hpp"

namespace velk::tools {
namespace {

using testing::quote;
using testing::run;
using testing::ScratchDir;
using testing::slurp;
using testing::source;

std::string findOnPath(const std::vector<std::string>& names) {
  const char* path = std::getenv("PATH");
  if (!path) return "";
  std::stringstream dirs(path);
  for (std::string d; std::getline(dirs, d, ':');)
    for (const std::string& n : names) {
      const std::filesystem::path p = std::filesystem::path(d) / n;
      if (::access(p.c_str(), X_OK) == 0) return p.string();
    }
  return "";
}

// A browser with nothing of a user's: a fresh profile, no network services,
// and no sandbox only when running as root (where it cannot start one).
std::string chromium(const std::string& binary, const ScratchDir& dir) {
  std::string command = quote(binary) +
                        " --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
                        " --disable-component-update --disable-sync --user-data-dir=" +
                        quote(dir / "profile") + " --enable-logging=stderr --v=0";
  if (::geteuid() == 0) command += " --no-sandbox";
  return command;
}

TEST(Browser, ReportLoadsSearchesAndShows) {
  const std::string binary = findOnPath({"chromium", "chromium-browser"});
  if (binary.empty()) GTEST_SKIP() << "chromium is not on PATH; install Debian's chromium to run this test";
  ScratchDir dir;
  const auto report = run(quote(VELK_REPORT_BINARY) + " " + quote(source("tests/tools/runs/small2d")) +
                              " --closest 2 -o report.html",
                          dir.path());
  ASSERT_EQ(report.status, 0) << report.err;
  const std::string url = "file://" + (dir / "report.html") + "#search=pell";

  const auto dom = run(chromium(binary, dir) + " --dump-dom " + quote(url), dir.path());
  ASSERT_EQ(dom.status, 0) << dom.err;
  const std::string& page = dom.out;
  EXPECT_NE(page.find("data-ready=\"1\""), std::string::npos) << "the page's script did not finish";
  EXPECT_EQ(page.find("data-errors="), std::string::npos) << "script errors on the page";
  EXPECT_EQ(dom.err.find("Uncaught"), std::string::npos) << dom.err;
  std::smatch console;
  EXPECT_FALSE(std::regex_search(dom.err, console, std::regex("CONSOLE[^\\n]*(error|Error)"))) << console.str();
  EXPECT_NE(page.find("id=\"legislator-count\">1 of 18 legislators<"), std::string::npos);
  // The one row left visible is the one searched for.
  const std::regex visible("<tr data-search=\"([^\"]*)\">");
  int shown = 0;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), visible); it != std::sregex_iterator(); ++it) {
    ++shown;
    EXPECT_NE((*it)[1].str().find("PELL"), std::string::npos) << (*it)[1].str();
  }
  EXPECT_EQ(shown, 1);

  const auto shot = run(chromium(binary, dir) + " --window-size=1280,1800 --screenshot=" + quote(dir / "shot.png") +
                            " " + quote(url),
                        dir.path());
  ASSERT_EQ(shot.status, 0) << shot.err;
  const std::string png = slurp(dir / "shot.png");
  ASSERT_GT(png.size(), 20000u) << "an empty page makes a small screenshot";
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // Keep the picture for a person to look at when asked to.
  if (const char* keep = std::getenv("VELK_KEEP_SCREENSHOT")) std::filesystem::copy_file(dir / "shot.png", keep,
                                                                                         std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace velk::tools

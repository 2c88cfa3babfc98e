// velk-report: one self-contained HTML page about a finished run.
#pragma once

#include <string>
#include <vector>

#include "tools/plot.hpp"
#include "tools/run_folder.hpp"

namespace velk::tools {

// The page: fit summary, the configuration picture and the scree (inline
// SVG images), a legislator table with a search box and sortable columns,
// and the roll-call table. No network access, no external file: styles,
// scripts and pictures are all inside. Opening it as page.html#search=NAME
// fills the search box.
std::string reportHtml(const RunFolder& run, const PlotOptions& picture, std::vector<std::string>* notes = nullptr);

// Text made safe inside HTML elements and attribute values (bytes that are
// not UTF-8 become U+FFFD).
std::string htmlEscape(const std::string& text);

// RFC 4648 base64 of bytes.
std::string base64(const std::string& bytes);

}  // namespace velk::tools

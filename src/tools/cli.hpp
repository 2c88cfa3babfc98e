// What the companion commands share: the version line and the handling of
// faults.
#pragma once

#include <CLI/CLI.hpp>

#include <csignal>
#include <exception>
#include <filesystem>
#include <iostream>
#include <new>
#include <string>

#include "tools/text.hpp"

namespace velk::tools {

inline void addVersion(CLI::App& app, const std::string& name) {
  app.set_version_flag("--version", name + " " VELK_TOOLS_VERSION, "Print the version and exit");
}

// Parses the arguments and runs body; a fault gives one line on standard
// error and the exit status 1 for a fault in the input (or a file that
// cannot be written, or too little memory), 2 for a bad argument or option
// value.
template <class Body>
int runTool(CLI::App& app, const std::string& name, int argc, char** argv, Body body) {
  // A file-size limit (ulimit -f) is a failed write like a full disk, with
  // the file's name and status 1, not a silent end by SIGXFSZ.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
    std::string message = e.what();
    // Words the parser did not expect: an option it does not know, or an
    // argument too many.
    if (const std::size_t at = message.find("not expected: ");
        dynamic_cast<const CLI::ExtrasError*>(&e) && at != std::string::npos) {
      const std::string extra = message.substr(at + 14);
      message = (extra.rfind("-", 0) == 0 ? "unknown option " : "unexpected argument ") + extra;
    }
    std::cerr << name << ": " << message << "\n(" << name << " --help lists the options)\n";
    return 2;
  }
  try {
    body();
  } catch (const UsageError& e) {
    // One line, and no byte of a file's name or contents that would act on
    // the terminal (shown as \xNN, as velk shows them).
    std::cerr << name << ": " << records::printable(e.what()) << "\n";
    return 2;
  } catch (const ToolError& e) {
    std::cerr << name << ": " << records::printable(e.what()) << "\n";
    return 1;
  } catch (const std::filesystem::filesystem_error& e) {
    std::cerr << name << ": " << records::printable(e.path1().string()) << ": " << e.code().message() << "\n";
    return 1;
  } catch (const std::bad_alloc&) {
    std::cerr << name << ": not enough memory\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << name << ": " << records::printable(e.what()) << "\n";
    return 1;
  }
  return 0;
}

}  // namespace velk::tools

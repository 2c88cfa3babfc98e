// A headless Debian chromium driven over the DevTools protocol on a pipe
// (--remote-debugging-pipe: commands on its fd 3, answers on its fd 4, each
// message JSON ended by a NUL byte), for the tests of the report page: one
// page with the network off, every request it makes and every script error
// or console error kept.
#pragma once

#include <sys/types.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace velk::tools::testing {

// chromium or chromium-browser on PATH; "" when there is none.
std::string findChromium();

class Browser {
 public:
  // Starts the browser with a fresh profile in profileDir (its log goes
  // there too) and opens a blank page. Throws std::runtime_error when it
  // does not start or answer.
  Browser(const std::string& binary, const std::string& profileDir);
  // Closes the browser, and kills its process group (the one it was started
  // in) if it does not end by itself.
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  // A command to the page; returns its result. Throws on a protocol error
  // or when no answer comes within timeoutSeconds.
  nlohmann::json call(const std::string& method, const nlohmann::json& params = nlohmann::json::object(),
                      double timeoutSeconds = 30);

  // Loads url and waits for its load event.
  void open(const std::string& url);
  // The value of a JavaScript expression in the page (a promise is
  // awaited). Throws with the exception's text when it throws.
  nlohmann::json eval(const std::string& expression, double timeoutSeconds = 30);
  // Waits until the expression is true; throws after timeoutSeconds.
  void waitFor(const std::string& expression, double timeoutSeconds = 30);
  // The size of the window the page is laid out in, in CSS pixels.
  void resize(int width, int height);
  // A click of the left button, and a key press, as a user makes them.
  void click(double x, double y);
  void press(const std::string& key);
  // A turn of the mouse's wheel over (x, y): deltaY < 0 away from the user.
  void wheel(double x, double y, double deltaY);
  // Text typed into the element that has the focus.
  void type(const std::string& text);
  // The page as a PNG.
  std::string screenshot();

  // Every URL the page asked for, and the script exceptions and console
  // errors it reported, since it was started.
  const std::vector<std::string>& requests() const { return requests_; }
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  void send(const nlohmann::json& message);
  nlohmann::json receive(double timeoutSeconds);
  void note(const nlohmann::json& event);

  pid_t pid_ = -1;
  int toBrowser_ = -1, fromBrowser_ = -1;
  int nextId_ = 1;
  std::string pending_;
  std::string session_;
  std::vector<std::string> requests_, problems_;
  bool loaded_ = false;
};

// Bytes from RFC 4648 base64.
std::string fromBase64(const std::string& text);

}  // namespace velk::tools::testing

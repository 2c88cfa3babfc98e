// A headless chromium on the DevTools pipe (see browser_cdp.hpp).
#include "browser_cdp.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace velk::tools::testing {

using nlohmann::json;

namespace {

// Seconds on the steady clock, so that a change of the system's time cannot shorten or stretch a
// deadline. The value only has meaning as a difference.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

}  // namespace

// The order of PATH decides first and the name second: chromium-browser in an earlier folder wins
// over chromium in a later one. An empty entry in PATH gives a bare name, looked up in the current
// folder.
std::string findChromium() {
  const char* path = std::getenv("PATH");
  if (!path) return "";
  std::stringstream dirs(path);
  for (std::string d; std::getline(dirs, d, ':');)
    for (const char* name : {"chromium", "chromium-browser"}) {
      const std::filesystem::path p = std::filesystem::path(d) / name;
      if (::access(p.c_str(), X_OK) == 0) return p.string();
    }
  return "";
}

// Each character adds 6 bits, and a byte is taken from the top as soon as 8 are there. "TQ=="
// gives T = 19 and Q = 16, so value is 19 * 64 + 16 = 1232 with 12 bits; 1232 >> 4 = 77 is "M",
// and the 4 bits left over are dropped.
std::string fromBase64(const std::string& text) {
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else
      continue;  // padding and line ends
    // Bits already written out stay in value and are shifted off its top in time. At most 12 bits
    // are still wanted here, and the mask below cuts off the older ones.
    value = (value << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xff);
    }
  }
  return out;
}

Browser::Browser(const std::string& binary, const std::string& profileDir) {
  // In each pair [0] is read and [1] written. Close-on-exec keeps the browser from inheriting the
  // test's own ends: holding the write end of commands itself, it would never see that pipe close.
  int commands[2], answers[2];
  if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0)
    throw std::runtime_error("no pipes for the browser");
  std::vector<std::string> args = {binary,
                                   "--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + profileDir + "/profile",
                                   "--remote-debugging-pipe",
                                   "--enable-logging=stderr",
                                   "--v=0"};
  // A root user's browser cannot start its sandbox.
  if (::geteuid() == 0) args.push_back("--no-sandbox");
  args.push_back("about:blank");
  const std::string log = profileDir + "/browser.log";
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("the browser could not be started");
  // Parent and child both call setpgid, so the group exists whichever of them runs first; the
  // destructor's kill of the group relies on it.
  if (pid_ == 0) {
    // Its own process group, so that the test can end all of it.
    ::setpgid(0, 0);
    ::dup2(commands[0], 3);
    ::dup2(answers[1], 4);
    // dup2 onto itself keeps the close-on-exec flag: clear it either way.
    ::fcntl(3, F_SETFD, 0);
    ::fcntl(4, F_SETFD, 0);
    // Each start empties the log. If it cannot be opened, the browser keeps the output streams of
    // the test.
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = ::open("/dev/null", O_RDONLY);
    if (out >= 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    if (in >= 0) ::dup2(in, 0);
    // The pointers lead into the strings of args, which must stay unchanged until execv; the null
    // pointer ends the list.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  ::setpgid(pid_, pid_);
  ::close(commands[0]);
  ::close(answers[1]);
  // The parent has closed the child's two ends by now. With the write end of answers still open
  // here, read() would never report that the browser had gone.
  toBrowser_ = commands[1];
  fromBrowser_ = answers[0];

  // While session_ is empty, call() addresses the browser as a whole. Once it is set, every
  // command carries it and goes to the page; "flatten" lets the page's messages share this one
  // pipe.
  const json target = call("Target.createTarget", {{"url", "about:blank"}});
  const json attached = call("Target.attachToTarget", {{"targetId", target.at("targetId")}, {"flatten", true}});
  session_ = attached.at("sessionId").get<std::string>();
  // These domains send the events that note() keeps, so they are enabled before any page is
  // opened.
  call("Page.enable");
  call("Runtime.enable");
  call("Log.enable");
  call("Network.enable");
  // Nothing may reach a network: the page has to carry all it shows.
  call("Network.emulateNetworkConditions",
       {{"offline", true}, {"latency", 0}, {"downloadThroughput", -1}, {"uploadThroughput", -1}});
}

Browser::~Browser() {
  if (pid_ <= 0) return;
  try {
    session_.clear();
    // Sent without waiting for the answer, and without a session, as it is meant for the whole
    // browser. A failure is swallowed because a destructor must not throw.
    send({{"id", nextId_++}, {"method", "Browser.close"}});
  } catch (...) {
  }
  // Up to 100 * 50 ms = 5 seconds to end by itself. pid_ = -1 marks the process as reaped, so that
  // the kill below cannot hit a reused number.
  for (int k = 0; k < 100; ++k) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (pid_ > 0) {
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ::close(toBrowser_);
  ::close(fromBrowser_);
}

// The JSON text escapes control characters, so the NUL added here is the only one in a message. A
// pipe may take just part of a long message, hence the loop.
void Browser::send(const json& message) {
  std::string text = message.dump();
  text += '\0';
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t w = ::write(toBrowser_, text.data() + done, text.size() - done);
    if (w <= 0) throw std::runtime_error("the browser stopped reading commands");
    done += static_cast<std::size_t>(w);
  }
}

// One read may bring half a message or several; what is left over waits in pending_ for the next
// call. The buffer is looked at before the clock, so a message already here is returned even with
// a timeout of 0.
json Browser::receive(double timeoutSeconds) {
  const double deadline = now() + timeoutSeconds;
  while (true) {
    const std::size_t end = pending_.find('\0');
    if (end != std::string::npos) {
      json message = json::parse(pending_.substr(0, end));
      pending_.erase(0, end + 1);
      return message;
    }
    const double left = deadline - now();
    if (left <= 0) throw std::runtime_error("the browser did not answer in time");
    pollfd p{fromBrowser_, POLLIN, 0};
    // Rounded up: with 0.4 ms left, a plain cast would give 0 and the loop would spin without
    // sleeping.
    const int ready = ::poll(&p, 1, static_cast<int>(left * 1000) + 1);
    if (ready < 0) throw std::runtime_error("waiting for the browser failed");
    if (ready == 0) continue;
    char buffer[65536];
    const ssize_t r = ::read(fromBrowser_, buffer, sizeof buffer);
    if (r <= 0) throw std::runtime_error("the browser closed its end of the pipe (see browser.log)");
    pending_.append(buffer, static_cast<std::size_t>(r));
  }
}

void Browser::note(const json& event) {
  const std::string method = event.value("method", "");
  // The conditional makes a temporary copy, which the reference keeps alive to the end of the
  // function.
  const json& p = event.contains("params") ? event["params"] : json::object();
  if (method == "Network.requestWillBeSent") {
    requests_.push_back(p["request"].value("url", ""));
  } else if (method == "Runtime.exceptionThrown") {
    const json& d = p["exceptionDetails"];
    problems_.push_back("exception: " + d.value("text", "") + " " +
                        (d.contains("exception") ? d["exception"].value("description", "") : ""));
  } else if (method == "Runtime.consoleAPICalled" && p.value("type", "") == "error") {
    problems_.push_back("console error: " + p["args"].dump());
  } else if (method == "Log.entryAdded" && p["entry"].value("level", "") == "error") {
    problems_.push_back("log error: " + p["entry"].value("text", "") + " " + p["entry"].value("url", ""));
  } else if (method == "Page.loadEventFired") {
    loaded_ = true;
  }
}

// Commands go out one at a time, and whatever arrives before the answer with the same id is handed
// to note(). The deadline is set once, so a stream of events does not restart the wait.
json Browser::call(const std::string& method, const json& params, double timeoutSeconds) {
  const int id = nextId_++;
  json message = {{"id", id}, {"method", method}, {"params", params}};
  if (!session_.empty()) message["sessionId"] = session_;
  send(message);
  const double deadline = now() + timeoutSeconds;
  while (true) {
    json answer = receive(std::max(0.0, deadline - now()));
    if (answer.contains("id") && answer["id"] == id) {
      if (answer.contains("error")) throw std::runtime_error(method + ": " + answer["error"].dump());
      return answer.value("result", json::object());
    }
    note(answer);
  }
}

void Browser::open(const std::string& url) {
  // Cleared before the command, since the load event may arrive ahead of the answer and be noted
  // inside call(). Moving to another fragment of the page already open fires no load event, so
  // that needs location.hash through eval().
  loaded_ = false;
  call("Page.navigate", {{"url", url}});
  const double deadline = now() + 30;
  while (!loaded_) note(receive(std::max(0.0, deadline - now())));
}

json Browser::eval(const std::string& expression, double timeoutSeconds) {
  const json r = call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}},
                      timeoutSeconds);
  // An exception in the page comes back as an ordinary result, not as a protocol error, so call()
  // does not throw for it.
  if (r.contains("exceptionDetails")) {
    const json& d = r["exceptionDetails"];
    throw std::runtime_error(
        "in the page: " + (d.contains("exception") ? d["exception"].value("description", "") : d.value("text", "")) +
        "\n  evaluating: " + expression);
  }
  // undefined comes without a value and turns into JSON null, the same as a null from the page.
  return r["result"].value("value", json());
}

// Boolean() makes any truthy value count, an element too. An expression that throws ends the wait
// at once, so one that reads from an element not there yet needs "?.".
void Browser::waitFor(const std::string& expression, double timeoutSeconds) {
  const double deadline = now() + timeoutSeconds;
  while (eval("Boolean(" + expression + ")") != true) {
    if (now() > deadline) throw std::runtime_error("the page never came to: " + expression);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void Browser::resize(int width, int height) {
  call("Emulation.setDeviceMetricsOverride",
       {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}});
}

// x and y are CSS pixels of the visible window, so the target has to be scrolled into view first.
void Browser::click(double x, double y) {
  for (const char* type : {"mouseMoved", "mousePressed", "mouseReleased"})
    call("Input.dispatchMouseEvent", {{"type", type},
                                      {"x", x},
                                      {"y", y},
                                      {"button", std::string(type) == "mouseMoved" ? "none" : "left"},
                                      {"clickCount", 1}});
}

void Browser::wheel(double x, double y, double deltaY) {
  call("Input.dispatchMouseEvent", {{"type", "mouseMoved"}, {"x", x}, {"y", y}});
  call("Input.dispatchMouseEvent", {{"type", "mouseWheel"}, {"x", x}, {"y", y}, {"deltaX", 0}, {"deltaY", deltaY}});
}

// A key that is not in the table, such as "0", is sent under its name with key code 0.
void Browser::press(const std::string& key) {
  static const std::pair<const char*, int> codes[] = {{"ArrowLeft", 37}, {"ArrowUp", 38}, {"ArrowRight", 39},
                                                      {"ArrowDown", 40}, {"Escape", 27},  {"Enter", 13},
                                                      {"Tab", 9},        {"+", 187}};
  int code = 0;
  for (const auto& [name, c] : codes)
    if (key == name) code = c;
  for (const char* type : {"keyDown", "keyUp"})
    call(
        "Input.dispatchKeyEvent",
        {{"type", type}, {"key", key}, {"code", key}, {"windowsVirtualKeyCode", code}, {"nativeVirtualKeyCode", code}});
}

// The text goes in as a whole, without key events; a handler that waits for keys needs press().
void Browser::type(const std::string& text) { call("Input.insertText", {{"text", text}}); }

std::string Browser::screenshot() {
  return fromBase64(call("Page.captureScreenshot", {{"format", "png"}}).at("data").get<std::string>());
}

}  // namespace velk::tools::testing

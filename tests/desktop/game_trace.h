// What the desktop program says it did, read by a test as it happens: the program started with
// NUBBO_TRACE=FILE appends one line an event to FILE ("<ms> ready", "<ms> key 49", "<ms> play 20",
// "<ms> switch space", "<ms> screen open", ...; platform/sdl/sdl_trace.cpp lists them). A test
// waits for the line that says the game has done what it waits for, never for a guessed time.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace game_trace {

// How long a wait for a line may take before the test fails. Only a bound for a game that never
// says it: a checked build on a machine with every core busy says it long before.
constexpr std::chrono::seconds kLimit{30};

struct Line {
  long ms = 0;
  std::string what;  // "ready", "key 49", "play 20", "screen key 50", ...
};

class Trace {
 public:
  explicit Trace(std::filesystem::path file) : file_(std::move(file)) {}

  const std::filesystem::path& file() const { return file_; }
  // The environment entry that has the program write here.
  std::string Setting() const { return "NUBBO_TRACE=" + file_.string(); }

  // Every whole line written so far.
  const std::vector<Line>& Lines() {
    int fd = open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return lines_;
    char buffer[4096];
    ssize_t got;
    while ((got = pread(fd, buffer, sizeof buffer, static_cast<off_t>(offset_))) > 0) {
      offset_ += static_cast<std::size_t>(got);
      partial_.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    std::size_t end;
    while ((end = partial_.find('\n')) != std::string::npos) {
      std::string text = partial_.substr(0, end);
      partial_.erase(0, end + 1);
      Line line;
      std::size_t space = text.find(' ');
      line.ms = std::atol(text.substr(0, space).c_str());
      if (space != std::string::npos) line.what = text.substr(space + 1);
      lines_.push_back(line);
    }
    return lines_;
  }

  // Where the next wait starts looking: lines before it are passed over.
  std::size_t Mark() const { return mark_; }
  // From now on only lines written after this call count.
  void Skip() { mark_ = Lines().size(); }

  // Whether `what` is `pattern` ("key 49"), or starts with it and a space ("play" is any clip).
  static bool Matches(const std::string& what, std::string_view pattern) {
    return what == pattern ||
           (what.size() > pattern.size() && what.compare(0, pattern.size(), pattern) == 0 &&
            what[pattern.size()] == ' ');
  }

  // Waits for the next line after the mark that matches one of `patterns`, and moves the mark past
  // it; the line, or an empty one (ms -1) when none came within `limit`.
  Line NextOf(std::initializer_list<std::string_view> patterns,
              std::chrono::milliseconds limit = kLimit) {
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const std::vector<Line>& lines = Lines();
      for (; mark_ < lines.size(); ++mark_) {
        for (std::string_view pattern : patterns) {
          if (Matches(lines[mark_].what, pattern)) return lines[mark_++];
        }
      }
      if (std::chrono::steady_clock::now() > end) return Line{-1, ""};
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a look at the file, no guess
    }
  }
  bool Next(std::string_view pattern, std::chrono::milliseconds limit = kLimit) {
    return NextOf({pattern}, limit).ms >= 0;
  }

  // Waits until `count` lines in all match `pattern`; the mark stays where it is.
  bool WaitForCount(std::string_view pattern, std::size_t count,
                    std::chrono::milliseconds limit = kLimit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (Found(pattern).size() < count) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // The game took these key codes, in this order, and then waited for the next key: the screen it
  // drew for them is complete. Lines between them are passed over.
  bool KeysThenReady(std::initializer_list<int> codes) {
    for (int code : codes) {
      if (!Next("key " + std::to_string(code))) return false;
    }
    return Next("ready");
  }

  // The lines written so far that match `pattern`, from the first line on or only after the mark,
  // without waiting.
  std::vector<Line> Found(std::string_view pattern, bool after_mark = false) {
    std::vector<Line> found;
    const std::vector<Line>& lines = Lines();
    for (std::size_t i = after_mark ? mark_ : 0; i < lines.size(); ++i) {
      if (Matches(lines[i].what, pattern)) found.push_back(lines[i]);
    }
    return found;
  }

  // Everything written so far, for a failure's message.
  std::string Text() {
    std::string text;
    for (const Line& line : Lines()) text += std::to_string(line.ms) + " " + line.what + "\n";
    return text;
  }

 private:
  std::filesystem::path file_;
  std::size_t offset_ = 0;
  std::string partial_;
  std::vector<Line> lines_;
  std::size_t mark_ = 0;
};

}  // namespace game_trace

#pragma once
// Log lines on their way from other threads to the window's log, at a pace a person can read.
// The window shows at most `perTurn` lines a turn, one turn at a time; at most `held` lines wait
// in between. Lines beyond that are not kept: where they were left out, the log says how many.
// Qt-free; the window supplies the turns.

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace pelorin {

class LogFeed {
 public:
  struct Limits {
    std::size_t held = 200;
    std::size_t perTurn = 10;
  };
  explicit LogFeed(Limits limits) : limits_(limits) {}

  // Any thread. True when no turn is due yet: the caller then arranges one on the window thread.
  [[nodiscard]] bool push(std::string line);

  struct Turn {
    std::vector<std::string> lines;  // in the order they came, a count line where lines were left out
    bool more = false;               // lines are left: the window arranges the next turn
  };
  // Window thread: the lines of this turn.
  [[nodiscard]] Turn take();

  // The line that stands for `count` lines left out.
  [[nodiscard]] static std::string leftOutLine(std::size_t count);

 private:
  struct Entry {
    std::string line;
    std::size_t leftOut = 0;  // not 0: stands for that many lines that were not kept
  };
  Limits limits_;
  std::mutex mutex_;
  std::deque<Entry> held_;
  bool turnDue_ = false;
};

}  // namespace pelorin

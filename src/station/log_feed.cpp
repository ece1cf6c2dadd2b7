/*
 * Queues log lines from any thread under one mutex and hands them out in batches. push says when a
 * batch must be arranged; take clears that only once the queue is empty, so one chain of turns
 * runs at a time.
 */
#include "station/log_feed.h"

namespace pelorin {

std::string LogFeed::leftOutLine(std::size_t count) {
  return "Pominięte wiersze dziennika (przychodziły za szybko): " + std::to_string(count);
}

bool LogFeed::push(std::string line) {
  std::lock_guard lock(mutex_);
  // With held 200, lines are kept while fewer than 199 wait. The next line becomes a count entry,
  // and later overflow only increments it.
  if (held_.size() + 1 < limits_.held) {
    held_.push_back({std::move(line), 0});
  } else if (!held_.empty() && held_.back().leftOut != 0) {
    ++held_.back().leftOut;
  } else {
    held_.push_back({{}, 1});  // the last place counts the lines that do not fit
  }
  const bool arrange = !turnDue_;
  turnDue_ = true;
  return arrange;
}

LogFeed::Turn LogFeed::take() {
  Turn turn;
  std::lock_guard lock(mutex_);
  while (!held_.empty() && turn.lines.size() < limits_.perTurn) {
    Entry& e = held_.front();
    turn.lines.push_back(e.leftOut != 0 ? leftOutLine(e.leftOut) : std::move(e.line));
    held_.pop_front();
  }
  turn.more = !held_.empty();
  turnDue_ = turn.more;
  return turn;
}

}  // namespace pelorin

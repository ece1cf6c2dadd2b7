/*
 * Serves one console message: it reads the head, and the first matching branch (screenshot, click,
 * key, schedule read or write) decides the outcome. The connection thread then replies and closes,
 * closes silently, or reads the next message. Work that reaches the window thread first waits on
 * the shared pacer, then runs through ConsoleWindow or a hand-over job on a schedule slot. A
 * screenshot also holds the ScreenshotTurn, so only one is made at a time. A failed wait or a
 * missing collaborator gives Close; an unknown or refused message keeps the connection open.
 */
#include "netsvc/console_session.h"

#include <cstring>

namespace pelorin {
namespace {

void log(ConsoleContext& ctx, const std::string& line) {
  if (ctx.log) ctx.log(safeLogLine(line));
}

ConsoleOutcome reply(const TDataStart& head, std::span<const std::uint8_t> payload = {}) {
  return {ConsoleOutcome::Next::ReplyAndClose, frameMessage(head, payload)};
}

// Ends the connection without a reply.
const ConsoleOutcome kClose{ConsoleOutcome::Next::Close, {}};
// Default outcome: KeepOpen with an empty reply, so the connection thread clears its deadline and
// reads on.
const ConsoleOutcome kKeepOpen{};

// Bays count from 1, so 0 or a number above PeronCount matches neither schedule branch and the
// message is ignored.
bool isBay(std::uint16_t n) { return n >= 1 && n <= PeronCount; }

// Waits for the window thread's share of the console; false when that cannot be had in time.
bool paced(ConsoleContext& ctx, const std::stop_token& cancel, std::chrono::steady_clock::time_point deadline,
           double cost = 1.0) {
  // Without a pacer the work goes through at once; the cost is drawn from the budget shared by all
  // connections.
  return ctx.windowWork == nullptr || ctx.windowWork->wait(cancel, deadline, cost);
}

ConsoleOutcome screenshot(ConsoleContext& ctx, const std::stop_token& cancel,
                          std::chrono::steady_clock::time_point deadline) {
  if (ctx.window == nullptr || ctx.turn == nullptr) return kClose;
  if (!paced(ctx, cancel, deadline, kScreenshotWork)) return kClose;
  if (!ctx.turn->enter(cancel, deadline)) return kClose;
  // Releases the turn on every return after a successful enter, including when no picture was
  // made.
  struct Leave {
    ScreenshotTurn& turn;
    ~Leave() { turn.leave(); }
  } leave{*ctx.turn};
  const auto jpeg = ctx.window->screenshot(cancel);
  if (!jpeg) return kClose;  // shutting down, or the window thread did not get to it in time
  return reply({ProtoJPG, CMD_Send, 0, 0, kHeadSize}, *jpeg);
}

ConsoleOutcome sendSchedule(ConsoleContext& ctx, std::uint16_t bay, const std::stop_token& cancel,
                            std::chrono::steady_clock::time_point deadline) {
  log(ctx, "Wysyłamy harmonogram nr:" + std::to_string(bay));
  sHarmonogram copy;
  if (ctx.handover == nullptr || ctx.schedules == nullptr) return kClose;
  if (!paced(ctx, cancel, deadline)) return kClose;
  // A copy made on the window thread: never half of an old and half of a new schedule.
  const bool done = ctx.handover->runAndWait(
      [&] {
        if (const sHarmonogram* slot = ctx.schedules->slot(bay)) copy = *slot;
      },
      cancel);
  if (!done) return kClose;
  // The reply payload is the raw bytes of the copied struct.
  std::vector<std::uint8_t> payload(sizeof copy);
  std::memcpy(payload.data(), &copy, sizeof copy);
  return reply({ProtoHarmo, CMD_Send, bay, 0, kHeadSize}, payload);
}

ConsoleOutcome replaceSchedule(ConsoleContext& ctx, std::uint16_t bay, std::span<const std::uint8_t> body,
                               const std::stop_token& cancel,
                               std::chrono::steady_clock::time_point deadline) {
  sHarmonogram received;
  // The caller only lets through bodies of exactly kScheduleBodySize, so the head plus one
  // schedule is there to copy.
  std::memcpy(&received, body.data() + kHeadSize, sizeof received);
  // The play list indexes the timetable with RozkladPos and the boards copy the texts by their
  // length bytes: a schedule with values outside their ranges is refused whole.
  if (const auto problem = scheduleProblem(received)) {
    log(ctx, "Odrzucony harmonogram nr:" + std::to_string(bay) + " " + *problem);
    // A refused schedule gets no reply, but the peer may send another message.
    return kKeepOpen;
  }
  if (ctx.handover == nullptr || ctx.schedules == nullptr) return kClose;
  if (!paced(ctx, cancel, deadline)) return kClose;
  const bool done = ctx.handover->runAndWait(
      [&] {
        if (sHarmonogram* slot = ctx.schedules->slot(bay)) *slot = received;
      },
      cancel);
  if (!done) return kClose;
  return reply({ProtoHarmo, CMD_Confirm, bay, 0, kHeadSize});
}

}  // namespace

bool ScreenshotTurn::enter(std::stop_token cancel, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  // Returns false when the wait ends by cancel or deadline while another screenshot is still busy.
  if (!free_.wait_until(lock, cancel, deadline, [this] { return !busy_; })) return false;
  busy_ = true;
  return true;
}

void ScreenshotTurn::leave() {
  {
    std::lock_guard lock(mutex_);
    busy_ = false;
  }
  // Notifies after the lock is released, so the woken waiter can take the mutex at once.
  free_.notify_one();
}

ConsoleOutcome serveConsoleMessage(std::span<const std::uint8_t> body, const PeerName& peer,
                                   ConsoleContext& ctx, std::stop_token cancel,
                                   std::chrono::steady_clock::time_point deadline) {
  const auto head = readHead(body);
  // A body whose head cannot be read ends the connection.
  if (!head) return kClose;
  const TDataStart h = *head;

  if (h.Proto == ProtoJPG && h.Command == CMD_Get) return screenshot(ctx, cancel, deadline);

  if (h.Proto == ProtoMouse && (h.Command == CMD_LMB_Click || h.Command == CMD_RMB_Click)) {
    if (ctx.window != nullptr) {
      if (!paced(ctx, cancel, deadline)) return kClose;
      // The click position travels in the head's DataSize field.
      ctx.window->click(clickPoint(h.DataSize),
                        h.Command == CMD_LMB_Click ? MouseButton::Left : MouseButton::Right, cancel);
    }
    return kKeepOpen;
  }

  if (h.Proto == ProtoKey) {
    if (ctx.window != nullptr) {
      if (!paced(ctx, cancel, deadline)) return kClose;
      // Only the low byte of Number is used as the key, though the log shows the whole value.
      ctx.window->keyPress(static_cast<std::uint8_t>(h.Number & 0xFF), cancel);
    }
    log(ctx, "KEY :" + std::to_string(h.Number) + " " + keyCharacter(h.Number));
    return kKeepOpen;
  }

  if (h.Proto == ProtoHarmo) {
    log(ctx, "Przyszły dane harmonogramu:" + peer.address + ":" + peer.port +
                 " Proto:" + std::to_string(h.Proto) + " CMD:" + std::to_string(h.Command) +
                 " LED:" + std::to_string(h.Number) + " SIZE:" + std::to_string(body.size()));
    // A read needs only a valid bay. A write also needs the exact body size; anything else is
    // logged and ignored.
    if (h.Command == CMD_Get && isBay(h.Number)) return sendSchedule(ctx, h.Number, cancel, deadline);
    if (h.Command == CMD_Send && isBay(h.Number) && body.size() == kScheduleBodySize)
      return replaceSchedule(ctx, h.Number, body, cancel, deadline);
    return kKeepOpen;
  }

  return kKeepOpen;  // no row matches: ignored, the connection stays open
}

}  // namespace pelorin

// libFuzzer target: any byte stream a peer can send on one console connection. The stream is cut
// into messages as the server cuts it (length, body) and each is served until one ends the
// connection; schedules taken must hold only values their users can index with.

#include <cstddef>
#include <cstdint>
#include <span>

#include "netsvc/console_fakes.h"
#include "netsvc/console_session.h"

namespace {

struct Fixture {
  pelorin::test::RecordingWindow window;
  pelorin::InlineHandover handover;
  pelorin::TodaySchedules schedules;
  pelorin::ScreenshotTurn turn;
  pelorin::ConsoleContext ctx;
  Fixture() {
    ctx.window = &window;
    ctx.handover = &handover;
    ctx.schedules = &schedules;
    ctx.log = [](const std::string& line) {
      for (const char c : line)
        if (static_cast<unsigned char>(c) < 0x20) __builtin_trap();  // log lines carry no controls
    };
    ctx.turn = &turn;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture f;
  std::span<const std::uint8_t> stream(data, size);
  const pelorin::PeerName peer{"127.0.0.1", "1"};
  while (stream.size() >= pelorin::kLengthFieldSize) {
    const std::uint32_t n = pelorin::readBodyLength(stream.first<pelorin::kLengthFieldSize>());
    stream = stream.subspan(pelorin::kLengthFieldSize);
    if (!pelorin::acceptableBodyLength(n) || stream.size() < n) break;
    const auto out = pelorin::serveConsoleMessage(stream.first(n), peer, f.ctx, {}, {});
    stream = stream.subspan(n);
    if (out.next != pelorin::ConsoleOutcome::Next::KeepOpen) break;
  }
  for (int bay = 1; bay <= pelorin::PeronCount; ++bay) {
    if (pelorin::scheduleProblem(*f.schedules.slot(bay))) __builtin_trap();
  }
  return 0;
}

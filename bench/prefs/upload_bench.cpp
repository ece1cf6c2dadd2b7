// Uploads with the real pauses and waits to a simulated controller on loopback: the whole time
// and the time per page (between successive page-program sends), median and 99th percentile.
//
//   upload_bench [firmware] [graphic]     (both when none is named)
//
// The firmware upload must stay under 37 s (its pauses alone take 33.3 s), the graphic-data
// upload under 305 s (280.5 s of pauses): at most 6 ms per page above the pauses.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/display_link.h"
#include "platform/queued_handover.h"
#include "prefs/upgrade_actions.h"
#include "prefs/upload.h"
#include "sim_controller.h"

namespace {

using namespace pelorin;
using Clock = std::chrono::steady_clock;

class NoBoxes final : public MessageBoxes {
 public:
  MessageAnswer show(const std::string&, const std::string& text, MessageIcon, MessageButtons) override {
    last = text;
    return MessageAnswer::Yes;
  }
  std::string last;
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int run(UploadKind kind) {
  sim::SimControllerConfig config;
  config.address = "127.0.0.70";
  config.port = 0;
  auto controller = sim::SimController::start(config);
  if (!controller) {
    std::fprintf(stderr, "cannot start the simulated controller\n");
    return 1;
  }
  auto leds = std::make_unique<LedBuffers>();
  leds->LEDS[1].IPString.assign(config.address);
  QueuedHandover handover;
  ManualClock clock{fromCivil(2016, 3, 5, 8, 30)};
  // The program's pump: one pass processes pending events and sleeps 1 ms.
  EventPump pump{[&] { handover.runPending(); },
                 [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }};
  LinkConfig linkConfig;
  linkConfig.controllerPort = controller->port();
  linkConfig.listenPort = "0";
  linkConfig.listenAddress = "127.0.0.1";
  DisplayLink link(*leds, handover, clock, pump, linkConfig);
  if (!link.UDP_Start()) return 1;
  controller->setReplyPort(link.ListeningPort());

  std::vector<Clock::time_point> pageSends;
  UploadGauges gauges;
  gauges.position = [&](Gauge g, int p) {
    if (g == Gauge::Program && p > 0) pageSends.push_back(Clock::now());
  };
  NoBoxes boxes;
  UploadEngine engine(
      link, *leds, pump, [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }, boxes, gauges,
      [](bool) {});
  const UploadPlan plan = kind == UploadKind::Firmware ? UploadPlan::firmware() : UploadPlan::graphicData();
  std::vector<std::uint8_t> image(ControllerFlashSize);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + i / 256);

  const auto start = Clock::now();
  const auto outcome = engine.run(plan, 1, image);
  const auto total = Clock::now() - start;

  std::vector<double> perPage;
  for (std::size_t i = 1; i < pageSends.size(); ++i) perPage.push_back(ms(pageSends[i] - pageSends[i - 1]));
  std::sort(perPage.begin(), perPage.end());
  const auto at = [&](double q) {
    return perPage.empty() ? 0.0 : perPage[static_cast<std::size_t>(q * (perPage.size() - 1))];
  };
  const double limit = kind == UploadKind::Firmware ? 37'000 : 305'000;
  std::printf(
      "%s upload: %s; %.1f s (limit %.0f s); %zu pages; per page median %.2f ms, p99 %.2f ms, max %.2f ms\n",
      kind == UploadKind::Firmware ? "firmware" : "graphic-data",
      outcome.result == UploadResult::Succeeded ? "succeeded" : outcome.message.c_str(), ms(total) / 1000,
      limit / 1000, pageSends.size(), at(0.5), at(0.99), perPage.empty() ? 0.0 : perPage.back());
  std::fflush(stdout);
  return outcome.result == UploadResult::Succeeded && ms(total) < limit ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool firmware = argc == 1, graphic = argc == 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "firmware") == 0) firmware = true;
    if (std::strcmp(argv[i], "graphic") == 0) graphic = true;
  }
  int rc = 0;
  if (firmware) rc |= run(UploadKind::Firmware);
  if (graphic) rc |= run(UploadKind::GraphicData);
  return rc;
}

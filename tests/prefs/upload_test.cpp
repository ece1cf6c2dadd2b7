// The upload's counted waits, without a controller: every page datagram goes unanswered.

#include "prefs/upload.h"

#include <gtest/gtest.h>

#include <memory>

#include "link/display_link.h"
#include "platform/queued_handover.h"
#include "support/fake_dialogs.h"

namespace pelorin {
namespace {

TEST(UploadWaits, AnUnansweredPageEndsAfterItsSendsEachWaiting1001Passes) {
  struct Case {
    const char* name;
    UploadPlan plan;
    int sends;   // program sends of the first page
    int erases;  // erase sends, each followed by its pause
  };
  // Per plan: how many program sends the first page gets before giving up, and how many erase
  // sends come before it.
  const Case cases[] = {{"firmware", UploadPlan::firmware(), 6, 62},
                        {"graphic data", UploadPlan::graphicData(), 4, 510}};
  for (const auto& c : cases) {
    auto leds = std::make_unique<LedBuffers>();
    // Only controller 2 has an address, and the run below targets controller 2.
    leds->LEDS[2].IPString.assign("127.0.0.90");  // nothing listens there
    QueuedHandover handover;
    ManualClock clock{fromCivil(2016, 3, 5, 8, 30)};
    int passes = 0;
    // Nothing is ever handed over, so each wait runs to its end and passes counts every pass it
    // took.
    const EventPump pump{[] {}, [&] { ++passes; }};
    LinkConfig config;
    config.controllerPort = 9;
    DisplayLink link(*leds, handover, clock, pump, config);
    std::vector<std::chrono::milliseconds> pauses;
    testing::FakeMessageBoxes boxes;
    std::vector<bool> window;
    UploadEngine engine(
        link, *leds, pump, [&](std::chrono::milliseconds d) { pauses.push_back(d); }, boxes, {},
        [&](bool on) { window.push_back(on); });
    // A 1 MiB image of one byte value, more than either plan sends before timing out.
    const std::vector<std::uint8_t> image(1 << 20, 0x5A);

    const auto outcome = engine.run(c.plan, 2, image);
    EXPECT_EQ(outcome.result, UploadResult::TimedOut) << c.name;
    // The run stops at the first page, address 4096, never getting past it.
    EXPECT_EQ(outcome.address, 4096u) << c.name;
    // Each send waits PageReplyWaitRounds + 1 passes, so the firmware plan takes 6 times that in
    // all.
    EXPECT_EQ(passes, c.sends * (PageReplyWaitRounds + 1)) << c.name;
    // All erase pauses come first, one per erase send, then one page pause per program send.
    std::vector<std::chrono::milliseconds> expected(static_cast<std::size_t>(c.erases), EraseSleep);
    expected.insert(expected.end(), static_cast<std::size_t>(c.sends), PageSleep);
    EXPECT_EQ(pauses, expected) << c.name;
    // The window is taken away for the upload and given back when it ends.
    EXPECT_EQ(window, (std::vector<bool>{false, true})) << c.name;
    EXPECT_FALSE(link.Flags().UPGRADE_PROCESS) << c.name;
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, std::string(kUploadTimedOut) + "127.0.0.90") << c.name;
  }
}

}  // namespace
}  // namespace pelorin

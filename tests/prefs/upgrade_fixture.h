#pragma once
// Uploads end to end: the upgrade actions on a display link bound to 127.0.0.1, two simulated
// controllers on loopback addresses of their own sharing one ephemeral port, scripted dialogs,
// and a fast event pump. A pass of the pump waits at most `passTime_` for a datagram to be handed
// over, so answered waits end at once and an unanswered wait of 1000 passes lasts a fraction of a
// second; the fixed pauses between sends are recorded and slept a thousandth as long.

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/display_link.h"
#include "platform/queued_handover.h"
#include "prefs/upgrade_actions.h"
#include "sim_controller.h"
#include "support/fake_dialogs.h"
#include "support/loopback_link.h"
#include "support/poll_until.h"
#include "support/sim_marker.h"
#include "support/temp_folder.h"

namespace pelorin::test {

using namespace std::chrono_literals;

inline constexpr std::array<const char*, 2> UpgradeAddresses{"127.0.0.60", "127.0.0.61"};

// The raw firmware image of the tests: no byte erased-looking, every page different.
inline std::vector<std::uint8_t> rawImage(std::size_t size) {
  std::vector<std::uint8_t> raw(size);
  for (std::size_t i = 0; i < size; ++i) raw[i] = static_cast<std::uint8_t>((i * 31 + i / 256) % 251);
  return raw;
}

class UpgradeFixture : public ::testing::Test {
 public:  // the cases of a table reach in through lambdas
  void SetUp() override {
    sims_ = startControllers(*leds_, UpgradeAddresses, HallDisplays::None,
                             [](sim::SimControllerConfig& c) { c.restartTime = 50ms; });
    ASSERT_EQ(sims_.size(), 2u);
    link_ = std::make_unique<DisplayLink>(*leds_, handover_, clock_, pump(), loopbackLink(sims_));
    ASSERT_TRUE(startLinkWithReplies(*link_, sims_));
    link_->UDPC().SetHost(UpgradeAddresses[0]);
    actions_ = std::make_unique<UpgradeActions>(
        *link_, *leds_, *graphicData_, [this] { return graphicDataLoaded_; }, boxes_, files_, clock_, pump(),
        [this](std::chrono::milliseconds ms) { sleep(ms); }, view_);
  }

  // A thousandth of each pause: enough for the controller to keep up with the erase sends (a
  // burst of hundreds would overflow its socket), short enough for a whole upload in seconds.
  // The replies handed over meanwhile are taken, as the real pause's length lets them be: left
  // queued, hundreds of erase replies would eat the passes of the first page's wait.
  void sleep(std::chrono::milliseconds ms) {
    sleeps_.push_back(static_cast<int>(ms.count()));
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::microseconds>(ms) / 1000;
    do {
      {
        std::unique_lock lock(wakeMutex_);
        wake_.wait_until(lock, end, [this] { return woken_; });
        woken_ = false;
      }
      handover_.runPending();
    } while (std::chrono::steady_clock::now() < end);
  }

  // Fresh controllers and link, for one more case of a table.
  void restart() {
    actions_.reset();
    link_.reset();
    sims_.clear();
    SetUp();
  }

  EventPump pump() {
    return EventPump{[this] { handover_.runPending(); },
                     [this] {
                       std::unique_lock lock(wakeMutex_);
                       wake_.wait_for(lock, passTime_, [this] { return woken_; });
                       woken_ = false;
                     }};
  }

  // Attempts 1..3 of a CONNECT with a fresh handle each, as the lamps do.
  bool connectionTest(int n) {
    if (answers_) return answers_(n);
    if (n < 1 || n > 3) return false;
    auto& f = link_->Flags();
    for (int attempt = 1; attempt <= 3; ++attempt) {
      f.CONNECT_PROCESS = true;
      f.CONNECT_RECEIVE = false;
      ++f.CONNECT_HANDLE;
      f.CONNECT_HANDLE_RECEIVE = f.CONNECT_HANDLE;
      link_->UDPC().SendBuffer(leds_->LEDS[static_cast<std::size_t>(n)].IPString.bytes(),
                               buildCONNECT(f.CONNECT_HANDLE));
      for (int passes = 0; !f.CONNECT_RECEIVE && passes <= 1000; ++passes) link_->WaitPasses(1);
      const bool answered = f.CONNECT_RECEIVE && f.CONNECT_HANDLE_RECEIVE == f.CONNECT_HANDLE;
      f.CONNECT_PROCESS = f.CONNECT_RECEIVE = false;
      if (answered) return true;
    }
    return false;
  }

  sim::SimController& sim(int n) { return *sims_[static_cast<std::size_t>(n - 1)]; }

  // The datagrams a controller heard, each as its word and, for the flash family, its address:
  // all the link sent it so far (a marker through the link's socket comes after them).
  std::vector<std::string> sent(const sim::SimController& s) {
    EXPECT_TRUE(markerThroughLink(*link_, s)) << s.address();
    std::vector<std::string> out;
    for (const auto& d : receivedButMarkers(s)) {
      const auto word = commandWord(d.bytes);
      std::string text = word ? std::string(kindOf(*word).text) : "?";
      if (word == Word::Erase || word == Word::PPage || word == Word::RPage)
        text += " " + std::to_string(*ByteReader(d.bytes).u32le(layout::flash::Address.offset));
      out.push_back(text);
    }
    return out;
  }
  static std::size_t count(const std::vector<std::string>& sends, const std::string& what) {
    return static_cast<std::size_t>(std::count(sends.begin(), sends.end(), what));
  }
  static bool anyFlashFamily(const std::vector<std::string>& sends) {
    return std::any_of(sends.begin(), sends.end(), [](const std::string& s) { return s != "CONNECT"; });
  }

  // An upgrade file of `raw` written to the test's folder and offered by the next file dialog.
  std::string offerUpgradeFile(const std::vector<std::uint8_t>& raw) {
    const auto file = prepareUpgradeFile(raw, "05.03.2016", "08:30:00", UpgradeKeyGenerator().draw());
    return offerFile(file.bytes);
  }
  std::string offerFile(const std::vector<std::uint8_t>& bytes) {
    const auto path = (dir_ / ("file" + std::to_string(++files_made_) + ".zbr")).string();
    writeFile(path, std::span(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    files_.paths.push_back(path);
    return path;
  }

  // Waits until controller n has restarted `count` times in all (its closing command arrived),
  // and until every controller took all the link sent: nothing more comes after it.
  void awaitRestarts(int n, int count) {
    EXPECT_TRUE(pollUntil([&] { return sim(n).resets() + sim(n).upgrades() >= count; }));
    for (const auto& s : sims_) EXPECT_TRUE(markerThroughLink(*link_, *s)) << s->address();
  }

  // What the upload leaves behind in every case: no upload flag, the window back (and with it
  // the main timer running again).
  void expectRestored() {
    EXPECT_FALSE(link_->Flags().UPGRADE_PROCESS);
    ASSERT_GE(events_.size(), 1u);
    EXPECT_EQ(events_.back(), "window on");
  }

  TempFolder dir_;
  int files_made_ = 0;
  std::mutex wakeMutex_;
  std::condition_variable wake_;
  bool woken_ = false;
  std::chrono::microseconds passTime_{200};
  QueuedHandover handover_{[this] {
    {
      std::lock_guard lock(wakeMutex_);
      woken_ = true;
    }
    wake_.notify_all();
  }};
  std::unique_ptr<LedBuffers> leds_ = std::make_unique<LedBuffers>();
  std::unique_ptr<sflashMono> graphicData_ = std::make_unique<sflashMono>();
  ManualClock clock_{fromCivil(2016, 3, 5, 8, 30)};
  std::vector<std::unique_ptr<sim::SimController>> sims_;
  std::unique_ptr<DisplayLink> link_;
  pelorin::testing::FakeMessageBoxes boxes_;
  pelorin::testing::FakeFileDialogs files_;
  std::unique_ptr<UpgradeActions> actions_;

  // The preferences window as the uploads see it: what they do to it, in order.
  class View final : public UpgradeView {
   public:
    explicit View(UpgradeFixture& t) : t_(t) {}
    [[nodiscard]] int selectedController() const override { return t_.selected_; }
    [[nodiscard]] std::string selectorText() const override {
      return "LED" + std::to_string(t_.selected_) + " " + UpgradeAddresses[0];
    }
    [[nodiscard]] UploadGauges gauges() override {
      UploadGauges g;
      g.scale = [this](Gauge gauge, int max) { t_.scales_[gauge] = max; };
      g.position = [this](Gauge gauge, int p) { t_.gauges_[gauge] = p; };
      return g;
    }
    void greyLamps() override { t_.events_.push_back("lamps grey"); }
    void untickAutomaticTest() override { t_.events_.push_back("automatic box unticked"); }
    void startAutomaticTest() override { t_.events_.push_back("automatic test"); }
    [[nodiscard]] bool controllerAnswers(int n) override { return t_.connectionTest(n); }
    void stopTestEffect() override { t_.events_.push_back("stop effect"); }
    void resetTest() override { t_.events_.push_back("test init"); }
    [[nodiscard]] bool signatureMatches() const override { return t_.signature_; }
    void unOrVisible(bool on) override { t_.events_.push_back(on ? "window on" : "window off"); }

   private:
    UpgradeFixture& t_;
  };

  int selected_ = 1;
  bool signature_ = true;
  bool graphicDataLoaded_ = true;
  std::function<bool(int)> answers_;  // the connection test; unset: attempts 1..3 on the link
  View view_{*this};
  std::vector<std::string> events_;
  std::vector<int> sleeps_;
  std::map<Gauge, int> scales_, gauges_;
};

}  // namespace pelorin::test

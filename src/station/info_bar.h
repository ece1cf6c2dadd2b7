#pragma once
// The schedule of the info bar's one-second timer: when to test the internet connection and
// when to fetch the weather readings. Qt-free so the counting can be walked through in tests; the
// station supplies the test, the label and the fetch.

#include <cstdint>
#include <functional>
#include <utility>

namespace pelorin {

class InfoBarLogic {
 public:
  // Given at its making; each may stay unset.
  struct Hooks {
    std::function<bool()> Internet = {};  // the connected-state query; unset: never connected
    std::function<void(bool connected)> showInternet =
        {};                                     // "Połączono" / "Brak" on lInternet; unset: not shown
    std::function<void()> RefreshInfoBar = {};  // the weather fetch (reads InternetConnect); unset: none
  };
  explicit InfoBarLogic(Hooks hooks) : hooks_(std::move(hooks)) {}

  // One tick of the info-bar timer, after the date and time labels are set: the periodic test,
  // then the periodic fetch (which the test may have made due), then both counters move on.
  void tick() {
    if (TimerInternetCounter == 0) TestInternetConnection();
    if (TimerPogodaCounter == 0) refresh();
    if (++TimerInternetCounter > 60) TimerInternetCounter = 0;
    if (++TimerPogodaCounter > 3600) TimerPogodaCounter = 0;
  }

  // A connection found anew makes the fetch due at once.
  void TestInternetConnection() {
    const bool was = InternetConnect;
    InternetConnect = hooks_.Internet && hooks_.Internet();
    if (hooks_.showInternet) hooks_.showInternet(InternetConnect);
    if (InternetConnect && !was) TimerPogodaCounter = 0;
  }

  // A click on a label restarts the periodic schedule; the weather labels also test and fetch.
  enum class Click { DateOrTime, Reading };
  void clicked(Click kind) {
    TimerInternetCounter = TimerPogodaCounter = 1;
    if (kind == Click::Reading) {
      TestInternetConnection();
      refresh();
    }
  }

  bool InternetConnect = false;
  std::int32_t TimerInternetCounter = 0;  // ticks since the last periodic test, 0..60
  std::int32_t TimerPogodaCounter = 0;    // ticks since the last periodic fetch, 0..3600

 private:
  void refresh() {
    if (hooks_.RefreshInfoBar) hooks_.RefreshInfoBar();
  }

  Hooks hooks_;
};

}  // namespace pelorin

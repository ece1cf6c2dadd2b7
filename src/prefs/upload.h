#pragma once
// The one upload engine behind both controller uploads (firmware and graphic data): erase the
// sectors, then program each page, wait for its program reply, read it back and compare, over
// the flash datagrams on the display link. It runs on the window thread; every wait is counted
// passes of the link's event pump (which is how replies arrive), and the fixed sleeps between
// sends go through an injectable sleeper, so tests run an upload without the real pauses.
//
// Replies name no page, so a late reply must never pass or fail another page: each wait takes
// only its own kind of reply, the reply flags are cleared just before each send, a page whose
// wait failed lets its stray replies in and drops them before the next page starts, and a
// differing read-back is read once more before the upload fails on it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "link/controller_link.h"
#include "platform/dialogs.h"

namespace pelorin {

inline constexpr int PageReplyWaitRounds = 1000;  // passes of one reply wait; it fails on the 1001st
inline constexpr std::uint32_t FlashSectorSize = 4096;
inline constexpr std::chrono::milliseconds EraseSleep{150};
inline constexpr std::chrono::milliseconds PageSleep{50};
// What a page usually costs: its pause and the round trips of its two replies.
inline constexpr std::chrono::milliseconds PageTimeUsual{53};

// Messages for the operator (UTF-8).
inline constexpr const char* kUploadSucceeded =
    "Uaktualnienie przebiegło pomyślnie. Wyświetlacz zostanie ponownie uruchomiony";
inline constexpr const char* kUploadTimedOut = "Za długi czas oczekiwania na dane z ";
inline constexpr const char* kUploadMismatch =
    "Błąd!!! Wystąpiła niezgodność danych podczas uaktualniania pod adresem 0x";

enum class UploadKind { Firmware, GraphicData };

// What differs between the two uploads.
struct UploadPlan {
  UploadKind kind = UploadKind::Firmware;
  std::uint32_t firstSector = FlashSectorSize;  // erase start addresses firstSector..lastSector
  std::uint32_t lastSector = 0;
  int erasesPerSector = 1;
  int eraseGaugeMax = 0;
  int firstPage = 16, lastPage = 0;  // page numbers; page address = 256 x number
  std::uint32_t imageBase = 0;       // flash address of image byte 0
  int maxSends = 0;                  // per page and datagram (program, read)
  int pageGaugeMax = 0;
  std::string title;  // caption of the upload's message boxes

  [[nodiscard]] static UploadPlan firmware();
  [[nodiscard]] static UploadPlan graphicData();
  // Image bytes the plan's pages read (the image must hold at least these).
  [[nodiscard]] std::size_t imageSpan() const;
};

// The three gauges of the upgrade group: "Kasowanie", "Programowanie", "Testowanie".
enum class Gauge { Erase, Program, Read };
struct UploadGauges {
  std::function<void(Gauge, int max)> scale;          // range 0..max
  std::function<void(Gauge, int position)> position;  // moves and repaints it at once
};

enum class UploadResult { Succeeded, TimedOut, Mismatch, SendFailed, Failed };
struct UploadOutcome {
  UploadResult result = UploadResult::Failed;
  std::uint32_t address = 0;  // the page address of a mismatch or time-out
  std::string message;        // what the operator was shown
};

class UploadEngine {
 public:
  using Sleeper = std::function<void(std::chrono::milliseconds)>;
  // `pump` must be the link's own event pump (its passes are where replies are handled).
  // `unOrVisible(false)` disables the window and pauses the displays; `(true)` undoes it.
  UploadEngine(ControllerLink& link, const LedBuffers& leds, EventPump pump, Sleeper sleep,
               MessageBoxes& boxes, UploadGauges gauges, std::function<void(bool)> unOrVisible);

  // Disables the window, erases and programs controller `nrLED` (its command address) from
  // `image` (image byte i goes to flash address imageBase + i), then restarts it, and shows how
  // it ended. Every datagram, the closing command and the time-out message go to that controller.
  // However it ends, the upload flag is cleared, the window enabled and the pause released.
  UploadOutcome run(const UploadPlan& plan, int nrLED, std::span<const std::uint8_t> image);

  // About how long the upload of `plan` still runs: the erase sends not yet made at their pause
  // each, and the pages not yet programmed at their usual cost.
  [[nodiscard]] std::chrono::milliseconds remaining(const UploadPlan& plan) const;

 private:
  struct Failure {
    UploadResult result;
    std::uint32_t address;
  };
  void send(std::span<const std::uint8_t> bytes);
  void processEvents();
  bool waitFor(bool ReplyFlags::*flag);
  void dropStrays();
  void clearReplies();
  void erase(const UploadPlan& plan);
  UploadOutcome pages(const UploadPlan& plan, std::span<const std::uint8_t> image);
  UploadOutcome finish(const UploadPlan& plan, UploadOutcome outcome);
  void scale(Gauge g, int max) const;
  void position(Gauge g, int value) const;

  ControllerLink& link_;
  const LedBuffers& leds_;
  EventPump pump_;
  Sleeper sleep_;
  MessageBoxes& boxes_;
  UploadGauges gauges_;
  std::function<void(bool)> unOrVisible_;
  std::string target_;  // command address of the controller being upgraded
  // How far it got: erase sends made, and the page being programmed (0: none yet).
  int erasesSent_ = 0;
  int page_ = 0;
};

}  // namespace pelorin

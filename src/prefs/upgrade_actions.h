#pragma once
// The three controller-upgrade actions of the preferences window: preparing an upgrade file
// ("Przygotowanie "), the firmware upload ("Uaktualnij oprogramowanie") and the graphic-data
// upload ("Uaktualnij pamięć danych graficznych"). Free of widgets: they see the window through
// its UpgradeView, so the actions run the same under tests as behind buttons. Window thread only.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/flash.h"
#include "link/controller_link.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/display_pause.h"
#include "prefs/upgrade_file.h"
#include "prefs/upload.h"

namespace pelorin {

// Flash addresses 0..1,048,325 hold the graphic data's first 1,048,326 bytes; its last two bytes
// are not sent. The graphic-data upload writes only from 4096 (the controller head's sector stays).
inline constexpr std::size_t GraphicDataSent = 1'048'326;
inline constexpr std::size_t ControllerFlashSize = 1'048'576;

// The preferences window as the uploads see it. Window thread only.
class UpgradeView {
 public:
  virtual ~UpgradeView() = default;
  // The display selector: its controller (index + 1; 0 with none chosen) and its text.
  [[nodiscard]] virtual int selectedController() const = 0;
  [[nodiscard]] virtual std::string selectorText() const = 0;
  // The upgrade group's gauges ("Kasowanie", "Programowanie", "Testowanie").
  [[nodiscard]] virtual UploadGauges gauges() = 0;
  // The lamps: all eleven grey; the automatic test's hidden box unticked; the automatic
  // connection test switched on (one test 100 ms later).
  virtual void greyLamps() = 0;
  virtual void untickAutomaticTest() = 0;
  virtual void startAutomaticTest() = 0;
  // The connection test an upload opens with: attempts 1, 2, 3 on controller n until one is
  // answered.
  [[nodiscard]] virtual bool controllerAnswers(int nrLED) = 0;
  // The test group: a running effect stopped as "Stop" does; the group reset.
  virtual void stopTestEffect() = 0;
  virtual void resetTest() = 0;
  // Whether "Sygnatura" holds the service access code exactly.
  [[nodiscard]] virtual bool signatureMatches() const = 0;
  // false: the window disabled and the main timer off (an upload's erase and page phases);
  // true: the window enabled and the main timer on, also while the window stays open.
  virtual void unOrVisible(bool enabled) = 0;
};

inline constexpr const char* kUpgradeFileFilter = "FlashROM (*.[zZ][bB][rR])";
inline constexpr const char* kAnyFileFilter = "Wszystkie pliki (*)";
inline constexpr const char* kGraphicDataMissing =
    "Dane graficzne nie zostały wczytane z pliku Flash.ZBR, nie można ich wysłać do wyświetlacza!";

class UpgradeActions {
 public:
  // `graphicDataLoaded` tells whether "Flash.ZBR" was loaded at start (unset: it was).
  // `displays` are told of each upload under way, so that the exit waits for it, and say when
  // the program is ending: then no upload starts (none: nothing is told, an upload always starts).
  UpgradeActions(ControllerLink& link, const LedBuffers& leds, const sflashMono& graphicData,
                 std::function<bool()> graphicDataLoaded, MessageBoxes& boxes, FileDialogs& files,
                 const Clock& clock, EventPump pump, UploadEngine::Sleeper sleep, UpgradeView& view,
                 DisplayPauses* displays = nullptr);

  // bPrepareFlashClick: a raw image into an upgrade file. Returns the saved file's path.
  std::optional<std::string> PrepareFlash();
  // btnUpgradeClick / btnUpgradeFlashSPIClick. Nothing when the upload did not start (no answer,
  // a refused file, the question answered "Nie", the program ending meanwhile).
  std::optional<UploadOutcome> Upgrade();
  std::optional<UploadOutcome> UpgradeFlashSPI();

 private:
  [[nodiscard]] bool controllerAnswers(int nrLED, const std::string& title);
  std::optional<UploadOutcome> upload(const UploadPlan& plan, int nrLED, std::span<const std::uint8_t> image);

  ControllerLink& link_;
  const LedBuffers& leds_;
  const sflashMono& graphicData_;
  std::function<bool()> graphicDataLoaded_;
  MessageBoxes& boxes_;
  FileDialogs& files_;
  const Clock& clock_;
  EventPump pump_;
  UploadEngine::Sleeper sleep_;
  UpgradeView& view_;
  DisplayPauses* displays_;
  UpgradeKeyGenerator keys_;
};

}  // namespace pelorin

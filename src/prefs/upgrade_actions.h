#pragma once
// The three controller-upgrade actions of the preferences window: preparing an upgrade file
// ("Przygotowanie "), the firmware upload ("Uaktualnij oprogramowanie") and the graphic-data
// upload ("Uaktualnij pamięć danych graficznych"). Free of widgets: the window hands in its
// controls and timers as callbacks, so the actions run the same under tests as behind buttons.
// Window thread only.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/flash.h"
#include "link/controller_link.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "prefs/upgrade_file.h"
#include "prefs/upload.h"

namespace pelorin {

// Flash addresses 0..1,048,325 hold the graphic data's first 1,048,326 bytes; its last two bytes
// are not sent. The graphic-data upload writes only from 4096 (the controller head's sector stays).
inline constexpr std::size_t GraphicDataSent = 1'048'326;
inline constexpr std::size_t ControllerFlashSize = 1'048'576;

// What the actions need from the preferences window and the main window.
struct UpgradeHooks {
  std::function<int()> selectedController;    // the display selector's index + 1; 0 when none
  std::function<std::string()> selectorText;  // the selector's text, for the messages
  // The preferences window takes input or not; while it does not, an upload runs and holds a
  // pause of the displays.
  std::function<void(bool)> setWindowEnabled;
  std::function<void()> stopTestEffect;           // a running test effect stopped as "Stop" does
  std::function<void()> testInit;                 // the test group reset
  std::function<void()> prepareConnectionTest;    // automatic-test box unticked, lamps grey
  std::function<bool(int nrLED)> connectionTest;  // attempts 1, 2, 3; true at the first answer
  std::function<void()> startAutomaticTest;       // the automatic connection test, once, 100 ms later
  std::function<bool()> signatureMatches;         // "Sygnatura" holds the service access code
  std::function<bool()> graphicDataLoaded;        // "Flash.ZBR" was loaded at start
  UploadGauges gauges;
};

inline constexpr const char* kUpgradeFileFilter = "FlashROM (*.[zZ][bB][rR])";
inline constexpr const char* kAnyFileFilter = "Wszystkie pliki (*)";
inline constexpr const char* kGraphicDataMissing =
    "Dane graficzne nie zostały wczytane z pliku Flash.ZBR, nie można ich wysłać do wyświetlacza!";

class UpgradeActions {
 public:
  UpgradeActions(ControllerLink& link, const LedBuffers& leds, const sflashMono& graphicData,
                 MessageBoxes& boxes, FileDialogs& files, const Clock& clock, EventPump pump,
                 UploadEngine::Sleeper sleep, UpgradeHooks hooks);

  // bPrepareFlashClick: a raw image into an upgrade file. Returns the saved file's path.
  std::optional<std::string> PrepareFlash();
  // btnUpgradeClick / btnUpgradeFlashSPIClick. Nothing when the upload did not start (no answer,
  // a refused file, the question answered "Nie").
  std::optional<UploadOutcome> Upgrade();
  std::optional<UploadOutcome> UpgradeFlashSPI();

 private:
  [[nodiscard]] bool controllerAnswers(int nrLED, const std::string& title);
  void unOrVisible(bool enabled);
  void call(const std::function<void()>& f) const {
    if (f) f();
  }
  UploadOutcome upload(const UploadPlan& plan, int nrLED, std::span<const std::uint8_t> image);

  ControllerLink& link_;
  const LedBuffers& leds_;
  const sflashMono& graphicData_;
  MessageBoxes& boxes_;
  FileDialogs& files_;
  const Clock& clock_;
  EventPump pump_;
  UploadEngine::Sleeper sleep_;
  UpgradeHooks hooks_;
  UpgradeKeyGenerator keys_;
};

}  // namespace pelorin

/*
 * Carries out firmware and graphic-data uploads and prepares upgrade files, with a user dialog
 * between steps. Upgrade and UpgradeFlashSPI first check that the selected controller answers.
 * They then fill an image padded with 0xFF, ask for confirmation and hand the image to upload.
 * upload stops any test effect and runs an UploadEngine while a pause holds off a program exit.
 * PrepareFlash reads a raw file, stamps it with the current date, time and a drawn key, and saves
 * it. A refused, failed or cancelled step returns nullopt.
 */
#include "prefs/upgrade_actions.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>

#include "platform/replace_file.h"

namespace pelorin {
namespace {

// Date and time as the station writes them (day.month.year, 24-hour time).
std::string dateText(const CivilTime& t) {
  char text[16];
  // snprintf truncates values too wide for the buffer rather than overrunning it.
  std::snprintf(text, sizeof text, "%02d.%02d.%04d", t.day, t.month, t.year);
  return text;
}

std::string timeText(const CivilTime& t) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return text;
}

bool writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  // A false result from replaceFile counts as written.
  return !replaceFile(path, std::as_bytes(bytes));
}

}  // namespace

UpgradeActions::UpgradeActions(ControllerLink& link, const LedBuffers& leds, const sflashMono& graphicData,
                               std::function<bool()> graphicDataLoaded, MessageBoxes& boxes,
                               FileDialogs& files, const Clock& clock, EventPump pump,
                               UploadEngine::Sleeper sleep, UpgradeView& view, DisplayPauses* displays)
    : link_(link),
      leds_(leds),
      graphicData_(graphicData),
      graphicDataLoaded_(std::move(graphicDataLoaded)),
      boxes_(boxes),
      files_(files),
      clock_(clock),
      pump_(std::move(pump)),
      sleep_(std::move(sleep)),
      view_(view),
      displays_(displays) {}

bool UpgradeActions::controllerAnswers(int nrLED, const std::string& title) {
  view_.untickAutomaticTest();
  view_.greyLamps();
  // If the controller answers, the automatic test stays off. If it does not, a warning is shown
  // and the automatic test restarts.
  if (view_.controllerAnswers(nrLED)) return true;
  boxes_.inform(title, "Wyświetlacz " + view_.selectorText() + " nie odpowiedział na 3 zapytania !!!",
                MessageIcon::Warning);
  view_.startAutomaticTest();
  return false;
}

std::optional<UploadOutcome> UpgradeActions::upload(const UploadPlan& plan, int nrLED,
                                                    std::span<const std::uint8_t> image) {
  // The exit came while the upload was being asked for (its test, dialog or question): the
  // displays are being switched to the clock, and nothing may follow that.
  if (displays_ != nullptr && displays_->ending()) return std::nullopt;
  // A test effect would keep sending its pictures between the page datagrams.
  view_.stopTestEffect();
  // A new engine per upload, with its show/hide callback routed to the view.
  UploadEngine engine(link_, leds_, pump_, sleep_, boxes_, view_.gauges(),
                      [this](bool on) { view_.unOrVisible(on); });
  // Under way until its end: an exit meanwhile waits for it, and goes on when the hold goes.
  DisplayPause underWay;
  if (displays_ != nullptr)
    underWay = displays_->holdForUpload({nrLED, [&engine, &plan] { return engine.remaining(plan); }});
  UploadOutcome outcome = engine.run(plan, nrLED, image);
  // Released while engine is still alive, since the hold's callback refers to it.
  underWay.reset();
  return outcome;
}

std::optional<std::string> UpgradeActions::PrepareFlash() {
  // A mismatched signature returns without any dialog.
  if (!view_.signatureMatches()) return std::nullopt;
  const auto rawPath = files_.openFile({"Otwórz", kAnyFileFilter, {}, {}});
  if (!rawPath) {
    view_.resetTest();
    return std::nullopt;
  }
  std::error_code ec;
  // A path that is not a regular file returns silently, without resetting the test view.
  if (!std::filesystem::is_regular_file(*rawPath, ec)) return std::nullopt;
  const auto raw = readFileBytes(*rawPath, UpgradeFileMax);
  if (!raw) {
    boxes_.inform("Przygotowanie", unreadableFileMessage(*rawPath), MessageIcon::Error);
    return std::nullopt;
  }
  // Read once, so the date and time stamped come from the same instant.
  const CivilTime now = clock_.civilNow();
  const auto prepared = prepareUpgradeFile(*raw, dateText(now), timeText(now), keys_.draw());
  if (!prepared.error.empty()) {
    boxes_.inform("Przygotowanie", prepared.error, MessageIcon::Warning);
    return std::nullopt;
  }
  std::optional<std::string> saved = files_.saveFile({"Zapisz", kUpgradeFileFilter, "FlashROM", "zbr"});
  // A cancelled save and a failed write both give nullopt; only the failed write shows an error.
  if (saved && !writeFile(*saved, prepared.bytes)) {
    boxes_.inform("Przygotowanie", unwritableFileMessage(*saved), MessageIcon::Error);
    saved.reset();
  }
  view_.resetTest();
  return saved;
}

std::optional<UploadOutcome> UpgradeActions::Upgrade() {
  const UploadPlan plan = UploadPlan::firmware();
  const int n = view_.selectedController();
  if (!controllerAnswers(n, plan.title)) return std::nullopt;

  const auto path = files_.openFile({"Otwórz", kUpgradeFileFilter, {}, {}});
  if (!path) {
    // On a cancelled open, only the visibility is restored; nothing is sent.
    view_.unOrVisible(true);
    return std::nullopt;
  }
  view_.untickAutomaticTest();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(*path, ec)) return std::nullopt;
  const auto bytes = readFileBytes(*path, UpgradeFileMax);
  if (!bytes) {
    boxes_.inform(plan.title, unreadableFileMessage(*path), MessageIcon::Error);
    return std::nullopt;
  }
  auto file = checkUpgradeFile(*bytes);
  if (!file.ok()) {
    boxes_.inform(plan.title, file.error, MessageIcon::Warning);
    return std::nullopt;
  }
  const std::string question = "Czy chcesz uaktualnić uprogramowanie wyświatlacza?\nWersja: " +
                               versionText(file.head.wersja, file.head.subwersja) +
                               "\nData: " + file.head.Data.utf8() + "\nCzas: " + file.head.Time.utf8() + "\n";
  if (!boxes_.ask(plan.title, question)) return std::nullopt;

  // Bytes after the image read as erased flash.
  std::vector<std::uint8_t> image(UpgradeFileMax + 1, 0xFF);
  // The head's key is applied to the image in place before it is copied to the start of the padded
  // buffer.
  scramble(file.image, file.head.key);
  std::copy(file.image.begin(), file.image.end(), image.begin());
  return upload(plan, n, image);
}

std::optional<UploadOutcome> UpgradeActions::UpgradeFlashSPI() {
  const UploadPlan plan = UploadPlan::graphicData();
  // Without the file the record is all zero, which would overwrite the controller's fonts.
  if (graphicDataLoaded_ && !graphicDataLoaded_()) {
    boxes_.inform(plan.title, kGraphicDataMissing, MessageIcon::Warning);
    return std::nullopt;
  }
  const int n = view_.selectedController();
  if (!controllerAnswers(n, plan.title)) return std::nullopt;
  view_.untickAutomaticTest();

  // The buffer spans the whole controller flash: the first GraphicDataSent bytes come from the
  // record, and the rest read as erased.
  std::vector<std::uint8_t> image(ControllerFlashSize, 0xFF);
  // Guarantees the memcpy reads only within the record.
  static_assert(sizeof(sflashMono) >= GraphicDataSent);
  std::memcpy(image.data(), &graphicData_, GraphicDataSent);
  const std::string question =
      "Dane graficzne pochodzą z pliku operacyjnego programu o nazwie Flash.zbr\nCzy chcesz uaktualnić dane "
      "graficzne wyświatlacza?\nWersja: " +
      versionText(graphicData_.version, graphicData_.subvers);
  if (!boxes_.ask(plan.title, question)) return std::nullopt;
  return upload(plan, n, image);
}

}  // namespace pelorin

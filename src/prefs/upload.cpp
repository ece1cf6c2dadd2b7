#include "prefs/upload.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace pelorin {
namespace {

// A datagram the UDP client could not send: the upload ends where it stands.
struct SendFailure {
  std::string error;
};

// Runs `f` when the scope ends, however it ends.
template <typename F>
class ScopeExit {
 public:
  explicit ScopeExit(F f) : f_(std::move(f)) {}
  ~ScopeExit() { f_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  F f_;
};

std::string addressText(std::uint32_t address) {
  char text[32];
  std::snprintf(text, sizeof text, "%X %u", address, address);
  return text;
}

}  // namespace

UploadPlan UploadPlan::firmware() {
  UploadPlan p;
  p.kind = UploadKind::Firmware;
  p.firstSector = 4096;
  p.lastSector = 126'976;  // 31 sectors
  p.erasesPerSector = 2;
  p.eraseGaugeMax = 30;
  p.firstPage = 16;
  p.lastPage = 495;
  p.imageBase = 4096;
  p.maxSends = 6;
  p.pageGaugeMax = 495;
  p.title = "Uaktualnienie i oprogramowania";
  return p;
}

UploadPlan UploadPlan::graphicData() {
  UploadPlan p;
  p.kind = UploadKind::GraphicData;
  p.firstSector = 4096;
  p.lastSector = 1'044'480;  // 255 sectors
  p.erasesPerSector = 2;
  p.eraseGaugeMax = 255;
  p.firstPage = 16;
  p.lastPage = 4095;
  p.imageBase = 0;
  p.maxSends = 4;
  p.pageGaugeMax = 4095;
  p.title = "Uaktualnienie danych wyświetlacza";
  return p;
}

std::size_t UploadPlan::imageSpan() const {
  return static_cast<std::size_t>(lastPage + 1) * FlashPageSize - imageBase;
}

UploadEngine::UploadEngine(ControllerLink& link, const LedBuffers& leds, EventPump pump, Sleeper sleep,
                           MessageBoxes& boxes, UploadGauges gauges, std::function<void(bool)> unOrVisible)
    : link_(link),
      leds_(leds),
      pump_(std::move(pump)),
      sleep_(std::move(sleep)),
      boxes_(boxes),
      gauges_(std::move(gauges)),
      unOrVisible_(std::move(unOrVisible)) {}

void UploadEngine::scale(Gauge g, int max) const {
  if (gauges_.scale) gauges_.scale(g, max);
}

void UploadEngine::position(Gauge g, int value) const {
  if (gauges_.position) gauges_.position(g, value);
}

void UploadEngine::send(std::span<const std::uint8_t> bytes) {
  if (!link_.SendDatagram(target_, bytes)) throw SendFailure{link_.LastSendError()};
}

void UploadEngine::processEvents() {
  if (pump_.processEvents) pump_.processEvents();
}

// One reply wait: each pass looks at the flag, then processes events, sleeps 1 ms and counts.
// A reply handled by the pass's event processing ends the wait before its sleep: nothing else
// happens in that millisecond, and each page would otherwise pay it twice.
bool UploadEngine::waitFor(bool ReplyFlags::*flag) {
  auto& flags = link_.Flags();
  for (int pass = 1;; ++pass) {
    if (flags.*flag) return true;
    processEvents();
    if (pass <= PageReplyWaitRounds && flags.*flag) return true;
    pump_.sleepOneMs();
    if (pass > PageReplyWaitRounds) return false;
  }
}

// After a failed wait the page's lost replies may still be on their way: they are let in for as
// long as one wait lasts and dropped, so that none lands in the next page's waits.
void UploadEngine::dropStrays() {
  for (int passes = 0; passes < PageReplyWaitRounds; ++passes) {
    processEvents();
    pump_.sleepOneMs();
  }
  clearReplies();
}

// Just before each page send: whatever came before it is not its reply.
void UploadEngine::clearReplies() {
  auto& flags = link_.Flags();
  flags.UPGRADE_RPAGE = flags.UPGRADE_PROGRAMMED = flags.UPGRADE_READ = false;
  flags.UPGRADE_PAGE.fill(0);
}

void UploadEngine::erase(const UploadPlan& plan) {
  for (std::uint32_t a = plan.firstSector; a <= plan.lastSector; a += FlashSectorSize) {
    const int k = static_cast<int>((a - plan.firstSector) / FlashSectorSize);
    for (int e = 1; e <= plan.erasesPerSector; ++e) {
      send(buildERASE(a));
      ++erasesSent_;
      processEvents();
      // The firmware gauge counts sectors (after the second send); the graphic-data gauge counts
      // rounds r = 2..511 as r div 2, i.e. the sector's number from 1.
      if (plan.kind == UploadKind::GraphicData)
        position(Gauge::Erase, k + 1);
      else if (e == plan.erasesPerSector)
        position(Gauge::Erase, k);
      sleep_(EraseSleep);
    }
  }
}

UploadOutcome UploadEngine::pages(const UploadPlan& plan, std::span<const std::uint8_t> image) {
  auto& flags = link_.Flags();
  flags.UPGRADE_PROCESS = true;
  flags.UPGRADE_RPAGE = flags.UPGRADE_PROGRAMMED = flags.UPGRADE_READ = false;
  for (int p = plan.firstPage; p <= plan.lastPage; ++p) {
    page_ = p;
    const auto address = static_cast<std::uint32_t>(static_cast<std::size_t>(p) * FlashPageSize);
    const std::span<const std::uint8_t, FlashPageSize> page(image.data() + (address - plan.imageBase),
                                                            FlashPageSize);
    const auto ppage = buildPPAGE(address, page);
    bool strays = false;

    for (int sends = 1;; ++sends) {
      clearReplies();
      send(ppage);
      processEvents();
      position(Gauge::Program, p);
      sleep_(PageSleep);
      if (waitFor(&ReplyFlags::UPGRADE_PROGRAMMED)) break;
      strays = true;
      if (sends == plan.maxSends) return {UploadResult::TimedOut, address, {}};
    }

    const auto rpage = buildRPAGE(address);
    bool differedOnce = false;
    for (int sends = 1;; ++sends) {
      clearReplies();
      send(rpage);
      if (!waitFor(&ReplyFlags::UPGRADE_READ)) {
        strays = true;
        if (sends == plan.maxSends) return {UploadResult::TimedOut, address, {}};
        continue;
      }
      flags.UPGRADE_RPAGE = flags.UPGRADE_READ = false;
      const auto readBack = flags.UPGRADE_PAGE;
      position(Gauge::Read, p);
      if (std::equal(readBack.begin(), readBack.end(), page.begin())) break;
      // A late reply of this page's earlier read, or one garbled on the way, is read again once.
      if (differedOnce || sends == plan.maxSends) return {UploadResult::Mismatch, address, {}};
      differedOnce = true;
      strays = true;
    }
    if (strays) dropStrays();
  }
  return {UploadResult::Succeeded, 0, {}};
}

std::chrono::milliseconds UploadEngine::remaining(const UploadPlan& plan) const {
  const int sectors = static_cast<int>((plan.lastSector - plan.firstSector) / FlashSectorSize) + 1;
  const int erases = std::max(0, sectors * plan.erasesPerSector - erasesSent_);
  const int pages = page_ == 0 ? plan.lastPage - plan.firstPage + 1 : std::max(0, plan.lastPage - page_ + 1);
  return erases * EraseSleep + pages * PageTimeUsual;
}

UploadOutcome UploadEngine::finish(const UploadPlan& plan, UploadOutcome outcome) {
  link_.Flags().UPGRADE_PROCESS = false;
  switch (outcome.result) {
    case UploadResult::Succeeded:
      if (plan.kind == UploadKind::Firmware)
        send(buildUPGRADE());
      else
        send(buildRESET());
      outcome.message = kUploadSucceeded;
      boxes_.inform(plan.title, outcome.message);
      break;
    case UploadResult::TimedOut:
      outcome.message = kUploadTimedOut + target_;
      boxes_.inform(plan.title, outcome.message, MessageIcon::Warning);
      for (const Gauge g : {Gauge::Erase, Gauge::Program, Gauge::Read}) position(g, 0);
      send(buildRESET());
      break;
    case UploadResult::Mismatch:
      outcome.message = kUploadMismatch + addressText(outcome.address);
      boxes_.inform(plan.title, outcome.message, MessageIcon::Error);
      send(buildRESET());
      break;
    case UploadResult::SendFailed:
    case UploadResult::Failed:
      break;
  }
  return outcome;
}

UploadOutcome UploadEngine::run(const UploadPlan& plan, int nrLED, std::span<const std::uint8_t> image) {
  if (nrLED < 1 || nrLED >= LEDSlots || image.size() < plan.imageSpan())
    throw std::invalid_argument("upload: no such controller or image too short");
  target_ = std::string(leds_.LEDS[static_cast<std::size_t>(nrLED)].IPString.bytes());
  erasesSent_ = page_ = 0;

  scale(Gauge::Erase, plan.eraseGaugeMax);
  scale(Gauge::Program, plan.pageGaugeMax);
  scale(Gauge::Read, plan.pageGaugeMax);
  for (const Gauge g : {Gauge::Erase, Gauge::Program, Gauge::Read}) position(g, 0);
  unOrVisible_(false);
  // Every way out, a thrown one included, leaves no upload flag behind and gives the operator
  // the window back and releases the upload's pause of the displays.
  const ScopeExit restore([this] {
    link_.Flags().UPGRADE_PROCESS = false;
    unOrVisible_(true);
  });

  UploadOutcome outcome;
  try {
    erase(plan);
    outcome = finish(plan, pages(plan, image));
  } catch (const SendFailure& failure) {
    link_.Flags().UPGRADE_PROCESS = false;
    outcome = {UploadResult::SendFailed, 0,
               "Nie można wysłać danych do wyświetlacza " + target_ + ": " + failure.error};
    boxes_.inform(plan.title, outcome.message, MessageIcon::Error);
  } catch (const std::exception& e) {
    link_.Flags().UPGRADE_PROCESS = false;
    outcome = {UploadResult::Failed, 0, std::string("Uaktualnienie przerwane: ") + e.what()};
    boxes_.inform(plan.title, outcome.message, MessageIcon::Error);
  }
  return outcome;
}

}  // namespace pelorin

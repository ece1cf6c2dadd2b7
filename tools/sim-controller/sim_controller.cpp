/*
 * Simulates a display controller behind one UDP socket: start binds it and launches a thread whose
 * run loop waits on the socket and a wake eventfd, hands each datagram to handle, then sends the
 * delayed replies that have come due. handle records the datagram with its kernel arrival time,
 * applies what the command word sets and builds an answer, all under mutex_. reply then applies
 * the global fault and either queues the answer in pending_ or sends it through sendNow.
 * flashCommand and writable model erasing, programming and reading flash_. The public accessors
 * copy state out under the same mutex, and waitForCount sleeps on changed_, which handle signals
 * after each record.
 */
#include "sim_controller.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "render/rgb_image.h"

namespace pelorin::sim {
namespace {

constexpr std::uint32_t LitColour = 0x0000B0FF;  // amber, 0x00BBGGRR

// Copies a fixed-size datagram into a vector, so every answer, fixed or variable in length,
// travels as one type through reply and pending_.
template <std::size_t N>
std::vector<std::uint8_t> toVector(const Datagram<N>& d) {
  return {d.begin(), d.end()};
}

// A reply of the flash family: the word over a datagram of `length` bytes.
std::vector<std::uint8_t> flashReply(std::string_view word, std::size_t length) {
  // Zero-filled to the full length and the word copied over its first bytes; the rest of the
  // datagram stays zero.
  std::vector<std::uint8_t> reply(length, 0);
  std::copy(word.begin(), word.end(), reply.begin());
  return reply;
}

// A SCREEN picture: 48 rows of 16 bytes, leftmost pixel in the high bit.
std::optional<BoardScreen> unpackBoard(std::span<const std::uint8_t> datagram) {
  // A datagram too short for the rows field yields nothing, and handle then leaves board_ as it
  // was.
  const auto rows = ByteReader(datagram).field(layout::board::Rows);
  if (!rows) return std::nullopt;
  BoardScreen screen{};
  constexpr std::size_t rowBytes = LEDX / 8;
  // Pixel x of row y is bit x%8, counted from the top, of byte x/8 in that row. For example, x=10
  // is byte 1 of the row shifted right by 5. The result is stored column-first as screen[x][y].
  for (std::size_t y = 0; y < LEDY; ++y)
    for (std::size_t x = 0; x < LEDX; ++x) screen[x][y] = ((*rows)[y * rowBytes + x / 8] >> (7 - x % 8)) & 1u;
  return screen;
}

// Has the kernel stamp each datagram as it reaches `socket` (loopback: as it is sent), for
// arrivalOf below. The first ask switches the stamps on; there is nothing to read yet.
void stampArrivals(int socket) {
  timeval unused{};
  (void)ioctl(socket, SIOCGSTAMP, &unused);
}

// When the datagram just read from `socket` arrived, on the steady clock: the kernel's stamp, not
// the moment this thread got to it, so a thread that a loaded machine holds up moves no arrival.
// The moment of reading where the kernel has no stamp.
std::chrono::steady_clock::time_point arrivalOf(int socket) {
  // Read once before the ioctl, so the fallback and the converted stamp both use the same steady
  // reading.
  const auto now = std::chrono::steady_clock::now();
  timeval stamp{};
  if (ioctl(socket, SIOCGSTAMP, &stamp) != 0) return now;
  // The stamp is wall-clock time, so its age is taken on the wall clock and subtracted from the
  // steady reading. For example, a stamp 3 ms old gives now minus 3 ms, and the two clocks are
  // never compared directly.
  const auto age = std::chrono::system_clock::now() -
                   std::chrono::system_clock::time_point(std::chrono::seconds(stamp.tv_sec) +
                                                         std::chrono::microseconds(stamp.tv_usec));
  // A stamp in the future, such as after the wall clock was stepped back, would place the arrival
  // after now, so the reading moment is used instead.
  if (age <= std::chrono::system_clock::duration::zero()) return now;
  return now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(age);
}

}  // namespace

// Depends only on the address, so every controller starts with the same contents. The 0x7F mask
// keeps the top bit clear, so no byte starts as an erased 0xFF.
std::uint8_t SimControllerConfig::initialFlashByte(std::uint32_t address) {
  return static_cast<std::uint8_t>((address * 131u + (address >> 8) * 7u) & 0x7Fu);
}

// These are the values a GETINFO reply reports unless configure changes them. The constructor
// overwrites IP from the bound address, and handle replaces the date and time once an SDTI has set
// a clock.
sLEDInfo SimControllerConfig::defaultInfo() {
  sLEDInfo info;
  info.version = 2;
  info.subvers = 1;
  info.firmware = 3;
  info.subfirmware = 7;
  info.LedX = 128;
  info.LedY = 128;
  info.MAC = {0x02, 0x00, 0x5E, 0x10, 0x00, 0x01};
  const std::string_view host = "SIMLED";
  std::copy(host.begin(), host.end(), info.host.begin());
  info.Year = 2016;
  info.Month = 5;
  info.Day = 12;
  return info;
}

// Stops at the first byte outside A..Z, so a digit, a lowercase letter or a binary field ends the
// word. For example, "SHOWDT" followed by a zero byte gives "SHOWDT"; an empty span or a leading
// non-capital gives an empty string.
std::string leadingWord(std::span<const std::uint8_t> bytes) {
  std::string word;
  for (const auto b : bytes) {
    if (b < 'A' || b > 'Z') break;
    word.push_back(static_cast<char>(b));
  }
  return word;
}

// Each attempt starts from an empty list. The first controller binds port 0 so the system picks
// one, and every later controller binds that same port on its own address. If a start fails, the
// inner loop stops short and the next attempt's clear destroys those already started, which frees
// the port.
std::vector<std::unique_ptr<SimController>> SimController::startOnOnePort(
    std::span<const char* const> addresses, const std::function<void(SimControllerConfig&)>& configure) {
  std::vector<std::unique_ptr<SimController>> sims;
  for (int attempt = 0; attempt < 20 && sims.size() < addresses.size(); ++attempt) {
    sims.clear();
    for (const char* address : addresses) {
      SimControllerConfig c;
      c.address = address;
      c.port = sims.empty() ? 0 : sims.front()->port();
      // configure runs after the port is filled in, so it may also change it.
      if (configure) configure(c);
      auto s = start(c);
      if (!s) break;
      sims.push_back(std::move(s));
    }
  }
  // After 20 attempts without a full set, the partial set is destroyed, so the caller gets every
  // controller or none.
  if (sims.size() < addresses.size()) sims.clear();
  return sims;
}

std::unique_ptr<SimController> SimController::start(SimControllerConfig config) {
  std::unique_ptr<SimController> sim(new SimController(std::move(config)));
  auto& s = sim->socket_;
  s.OpenSocket();
  s.SetServerAddress(sim->config_.address);
  s.SetPort(std::to_string(sim->config_.port));
  s.SetListening(true, sim->config_.reuse);
  // On failure the controller is destroyed before any thread exists; the destructor's joinable
  // check then skips the stop and the join.
  if (!s.Listening()) return nullptr;
  // With port 0 in the config this is the port the system chose; startOnOnePort reads it through
  // port().
  sim->port_ = s.BoundPort();
  // Stamps are switched on before the thread can read anything, so arrivalOf finds a kernel time
  // for the first datagram too.
  stampArrivals(s.GetSocket());
  // The thread holds a raw pointer to the controller; the destructor joins it before any member is
  // destroyed.
  sim->thread_ = std::jthread([p = sim.get()](std::stop_token stop) { p->run(stop); });
  return sim;
}

SimController::SimController(SimControllerConfig config)
    : config_(std::move(config)),
      socket_([](const std::string&) {}),
      wrongSocket_([](const std::string&) {}) {
  // Working copies that SPWMTAB and setReplyPort change, while config_ keeps the configured
  // values.
  levels_ = config_.levels;
  replyPort_ = config_.replyPort;
  flash_.resize(SimFlashSize);
  for (std::uint32_t a = 0; a < SimFlashSize; ++a) flash_[a] = SimControllerConfig::initialFlashByte(a);
  in_addr own{};
  if (inet_pton(AF_INET, config_.address.c_str(), &own) == 1)
    std::copy_n(reinterpret_cast<const std::uint8_t*>(&own), 4, config_.info.IP.begin());
  // run passes this eventfd to ReceiveData; the destructor writes to it so that a wait of up to a
  // second can end at once.
  wakeFd_ = UniqueFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
}

SimController::~SimController() {
  if (thread_.joinable()) {
    // Stop is requested before the wake write, so the loop sees the request as soon as its wait
    // returns; join then waits for any datagram being handled to finish.
    thread_.request_stop();
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(wakeFd_.get(), &one, sizeof one);
    thread_.join();
  }
}

void SimController::setFault(const FaultSettings& fault) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
}

void SimController::setWordFault(Word word, const WordFault& fault) {
  std::lock_guard lock(mutex_);
  wordFaults_[word] = fault;
  // Setting a word fault restarts that word's reply count, so loseFirst, loseEvery and delayFirst
  // count from this call.
  replies_[word] = 0;
}

void SimController::setFlashFaults(const FlashFaults& faults) {
  std::lock_guard lock(mutex_);
  flashFaults_ = faults;
  // Both counters restart, so corruptReads and silentAfterPages apply afresh to the new settings.
  corruptedReads_ = 0;
  programmedPages_ = 0;
}

std::vector<std::uint8_t> SimController::flash() const {
  std::lock_guard lock(mutex_);
  return flash_;
}

std::vector<RefusedWrite> SimController::refusedWrites() const {
  std::lock_guard lock(mutex_);
  return refused_;
}

int SimController::upgrades() const {
  std::lock_guard lock(mutex_);
  return upgrades_;
}

int SimController::resets() const {
  std::lock_guard lock(mutex_);
  return resets_;
}

std::optional<BoardScreen> SimController::board() const {
  std::lock_guard lock(mutex_);
  return board_;
}

void SimController::setReplyPort(std::uint16_t port) {
  std::lock_guard lock(mutex_);
  replyPort_ = port;
}

void SimController::setLog(std::function<void(const ReceivedDatagram&)> log) {
  std::lock_guard lock(mutex_);
  log_ = std::move(log);
}

std::vector<ReceivedDatagram> SimController::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::size_t SimController::receivedCount() const {
  std::lock_guard lock(mutex_);
  return received_.size();
}

bool SimController::waitForCount(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // handle notifies after each record. The predicate returns at once when the count is already
  // reached and ignores spurious wakeups. clearReceived does not notify.
  return changed_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
}

void SimController::clearReceived() {
  std::lock_guard lock(mutex_);
  received_.clear();
}

HallScreen SimController::image() const {
  std::lock_guard lock(mutex_);
  return image_;
}

LightTable SimController::levels() const {
  std::lock_guard lock(mutex_);
  return levels_;
}

std::optional<sDateTime> SimController::clock() const {
  std::lock_guard lock(mutex_);
  return clock_;
}

std::optional<std::int32_t> SimController::showStatus() const {
  std::lock_guard lock(mutex_);
  return show_;
}

bool SimController::writePng(const std::string& path) const {
  // The image is copied once under the lock, so painting and encoding run without mutex_ held.
  const HallScreen pixels = image();
  RgbImage png(LEDBIGX, cLEDBIGY);
  for (int x = 0; x < LEDBIGX; ++x)
    for (int y = 0; y < cLEDBIGY; ++y) png.set(x, y, pixels[x][y] != 0 ? LitColour : 0);
  return pelorin::writePng(path, png);
}

void SimController::run(const std::stop_token& stop) {
  while (!stop.stop_requested()) {
    // At most one datagram per pass. The wait is capped at a second, and at the earliest pending
    // due time when replies are queued.
    auto wait = std::chrono::milliseconds(1000);
    if (!pending_.empty()) {
      const auto next = std::min_element(pending_.begin(), pending_.end(),
                                         [](const Pending& a, const Pending& b) { return a.due < b.due; });
      // A due time already past clamps to zero, so the receive only polls. A reply due in 250 ms
      // gives a 250 ms wait; one due in 3 s still gives only 1000 ms.
      wait = std::clamp(
          std::chrono::duration_cast<std::chrono::milliseconds>(next->due - std::chrono::steady_clock::now()),
          std::chrono::milliseconds(0), wait);
    }
    if (const auto bytes = socket_.ReceiveData(wait, wakeFd_.get())) handle(*bytes, socket_.ReceiveAddress());
    // Runs after every pass, whether a datagram came or the wait timed out or was woken.
    sendDue();
  }
}

void SimController::handle(std::span<const std::uint8_t> bytes, const std::string& from) {
  // Read right after the receive, before anything else touches the socket, so the kernel stamp
  // belongs to this datagram.
  ReceivedDatagram record{arrivalOf(socket_.GetSocket()),
                          {bytes.begin(), bytes.end()},
                          from,
                          static_cast<std::uint16_t>(std::stoi(socket_.ReceivePort()))};
  // The callback and the answer are carried out of the locked block, so log and reply run without
  // mutex_. Since std::mutex is not recursive, a log that called an accessor under the lock would
  // deadlock.
  std::function<void(const ReceivedDatagram&)> log;
  std::vector<std::uint8_t> answer;
  std::chrono::milliseconds delay{0};
  {
    std::lock_guard lock(mutex_);
    const ByteReader r(bytes);
    const auto word = commandWord(bytes);
    // Inside the window set by UPGRADE or RESET the datagram is still recorded, but it changes
    // nothing and gets no answer.
    record.heard = record.at >= deafUntil_;
    // Decided before the switch, so the PPAGE that reaches the limit is still answered. With
    // silentAfterPages 2, the first two pages get replies and every later datagram gets none,
    // though its command still takes effect.
    const bool silent = flashFaults_.silentAfterPages && programmedPages_ >= *flashFaults_.silentAfterPages;
    if (word && record.heard) {
      switch (*word) {
        case Word::Connect:
          // The reply echoes the handle byte; with wrongConnectHandle the uint8_t cast wraps 255
          // plus one to 0.
          if (const auto h = r.u8(layout::connect::Handle.offset))
            answer = toVector(
                buildConnectReply(static_cast<std::uint8_t>(*h + (flashFaults_.wrongConnectHandle ? 1 : 0))));
          break;
        case Word::GetInfo: {
          // Only a copy is changed, taking its date and time from the last SDTI; the configured
          // info stays as it was.
          sLEDInfo info = config_.info;
          if (clock_) {
            info.Year = clock_->year;
            info.Month = static_cast<std::uint8_t>(clock_->month);
            info.Day = static_cast<std::uint8_t>(clock_->day);
            info.Hour = static_cast<std::uint8_t>(clock_->hour);
            info.Min = static_cast<std::uint8_t>(clock_->minute);
            info.Sec = static_cast<std::uint8_t>(clock_->second);
          }
          // A datagram too short to carry the request number is still answered, with number 0; the
          // same holds for GPWMTAB and GETLIGHT.
          answer = toVector(buildInfoReply(r.u8(layout::info::Number.offset).value_or(0), info));
          break;
        }
        case Word::GpwmTab:
          answer = toVector(buildLevelsReply(r.u8(layout::pwm::Number.offset).value_or(0), levels_));
          break;
        case Word::GetLight:
          answer = toVector(
              buildLightReply(r.u8(layout::light::Number.offset).value_or(0), config_.light, config_.adc));
          break;
        case Word::SpwmTab:
          // The table is applied only from a full-length command. A shorter SPWMTAB changes
          // nothing and, like the other setting commands, gets no answer.
          if (const auto table = parseLevels(bytes);
              table && bytes.size() >= kindOf(Word::SpwmTab).commandLength)
            levels_ = table->levels;
          break;
        case Word::Sdti:
          // A datagram too short for the time field leaves the clock as it was.
          if (const auto t = r.field(layout::sdti::Time))
            clock_ = decodeDateTime(std::span<const std::uint8_t, sDateTimeSize>(t->data(), sDateTimeSize));
          break;
        case Word::Show: {
          const auto status = r.field(layout::show::Status);
          const auto is = [&](std::string_view w) { return status && startsWithWord(*status, w); };
          // The status words are tried in this order; any other word, or a missing status field,
          // gives -1.
          show_ = is("NOP") ? 0 : is("DT") ? 1 : is("BLACK") ? 2 : -1;
          break;
        }
        // Each strip command writes its part of image_; whether unpackStrip succeeded is not
        // checked, and nothing is answered.
        case Word::AScreen:
        case Word::BScreen:
        case Word::CScreen:
        case Word::DScreen:
          (void)unpackStrip(bytes, image_);
          break;
        case Word::Screen:
          if (auto picture = unpackBoard(bytes)) board_ = *picture;
          break;
        case Word::Erase:
        case Word::PPage:
        case Word::RPage:
          answer = flashCommand(*word, r);
          break;
        case Word::Reset:
        case Word::Upgrade:
          // One restart is counted on the matching counter. The deaf window runs from the kernel
          // arrival time, not from when the thread reached this line.
          ++(*word == Word::Reset ? resets_ : upgrades_);
          deafUntil_ = record.at + config_.restartTime;
          break;
        default:  // SETIP, SETUST: taken, nothing to answer
          break;
      }
      if (silent) answer.clear();
      if (!answer.empty()) {
        // n counts every nonempty answer to this word, lost ones included, and a lost reply is
        // never delayed. With loseFirst 1 and loseEvery 3, replies 1, 3 and 6 are lost. A reply
        // that is kept is delayed when delayFirst is 0 or n is within the first delayFirst.
        if (const auto f = wordFaults_.find(*word); f != wordFaults_.end()) {
          const WordFault& fault = f->second;
          const int n = ++replies_[*word];
          if (n <= fault.loseFirst || (fault.loseEvery > 0 && n % fault.loseEvery == 0))
            answer.clear();
          else if (fault.delayFirst == 0 || n <= fault.delayFirst)
            delay = fault.delay;
        }
      }
    }
    // Recorded whether or not it was heard and whether or not it began with a known command word.
    received_.push_back(record);
    log = log_;
  }
  // Notified after the lock is released, so a woken waitForCount can take the mutex at once.
  changed_.notify_all();
  if (log) log(record);
  if (!answer.empty()) reply(answer, from, delay);
}

bool SimController::writable(Word word, std::uint32_t address, std::uint32_t alignment) {
  // The address must be aligned to the unit, lie outside the first sector and end within flash.
  // For example, an ERASE at 0 or at 4097 is refused, while one at 4096 clears bytes 4096 to 8191.
  if (address % alignment == 0 && address >= SimSectorSize && address <= SimFlashSize - alignment)
    return true;
  refused_.push_back({word, address});
  return false;
}

std::vector<std::uint8_t> SimController::flashCommand(Word word, const ByteReader& r) {
  const auto address = r.u32le(layout::flash::Address.offset);
  // A datagram too short to hold the address gets no reply and leaves no refusal record.
  if (!address) return {};
  const std::uint32_t a = *address;
  switch (word) {
    case Word::Erase:
      if (!writable(word, a, SimSectorSize)) return {};
      // Erasing is the only way bits return to one.
      std::fill_n(flash_.begin() + a, SimSectorSize, std::uint8_t{0xFF});
      return flashReply("ERASE", DatagramHeadSize);
    case Word::PPage: {
      const auto page = r.field(layout::flash::Page);
      // A missing page field is not recorded as a refusal, because writable is never called.
      if (!page || !writable(word, a, FlashPageSize)) return {};
      // Programming only clears bits: what was not erased stays partly set.
      if (flashFaults_.skipProgram != a)
        for (std::size_t i = 0; i < FlashPageSize; ++i) flash_[a + i] &= (*page)[i];
      // Counted even when skipProgram left the page unchanged, so a skipped page still counts
      // toward silentAfterPages.
      ++programmedPages_;
      return flashReply("PPAGE", DatagramHeadSize);
    }
    case Word::RPage: {
      // Reads are checked like writes except that the first sector may be read; a refused read is
      // still recorded.
      if (a % FlashPageSize != 0 || a > SimFlashSize - FlashPageSize) {
        refused_.push_back({word, a});
        return {};
      }
      auto reply = flashReply("RPAGE", kindOf(Word::RPage).replyLength);
      ByteWriter(reply).u32le(layout::flash::Address.offset, a);
      std::copy_n(flash_.begin() + a, FlashPageSize, reply.begin() + layout::flash::Page.offset);
      // With corruptReads 0 every read of that page is garbled; otherwise only the first
      // corruptReads are. Only the reply is altered, and flash_ stays intact.
      if (flashFaults_.corruptRead == a &&
          (flashFaults_.corruptReads == 0 || corruptedReads_ < flashFaults_.corruptReads)) {
        ++corruptedReads_;
        reply[layout::flash::Page.offset + 7] ^= 0x5A;
      }
      return reply;
    }
    default:
      return {};
  }
}

void SimController::reply(std::span<const std::uint8_t> bytes, const std::string& to,
                          std::chrono::milliseconds delay) {
  FaultSettings fault;
  std::uint16_t replyPort = 0;
  {
    std::lock_guard lock(mutex_);
    // Fault and port are copied under the lock; the rest runs unlocked on the controller's thread.
    fault = fault_;
    replyPort = replyPort_;
  }
  // Reply port 0 means the station's port is not known yet, so the answer is dropped before any
  // fault or delay applies.
  if (replyPort == 0) return;
  std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
  switch (fault.fault) {
    case Fault::None:
    case Fault::WrongAddress:
      break;
    case Fault::Drop:
      return;
    case Fault::Delay:
      // The global delay adds to any per-word delay.
      delay += fault.delay;
      break;
    case Fault::Truncate:
      // Truncation never lengthens: a reply shorter than truncateTo leaves whole.
      out.resize(std::min(out.size(), fault.truncateTo));
      break;
    case Fault::Garbage: {
      // The seed advances with each garbled reply, so successive replies differ while every run of
      // the program repeats the same sequence.
      std::mt19937 random(garbageSeed_++);
      for (auto& b : out) b = static_cast<std::uint8_t>(random());
      break;
    }
  }
  // The reply leaves at once from a second socket on the fault's address and ignores any delay.
  // That socket is reopened only when absent or bound to a different address.
  if (fault.fault == Fault::WrongAddress) {
    if (wrongSocket_.GetSocket() == -1 || wrongSocket_.ServerAddressText() != fault.wrongAddress) {
      wrongSocket_.OpenSocket();
      wrongSocket_.SetServerAddress(fault.wrongAddress);
      wrongSocket_.SetPort("0");
      // Port 0 lets the system pick the source port.
      wrongSocket_.SetListening(true, AddressReuse::Exclusive);
    }
    wrongSocket_.SetRemoteAddress(to);
    wrongSocket_.SetRemotePort(std::to_string(replyPort));
    (void)wrongSocket_.SendData(out);
    return;
  }
  if (delay > std::chrono::milliseconds(0)) {
    // Queued with an absolute due time, which run waits for and sendDue acts on.
    pending_.push_back({std::chrono::steady_clock::now() + delay, std::move(out), to, replyPort});
    return;
  }
  sendNow(out, to, replyPort);
}

void SimController::sendNow(const std::vector<std::uint8_t>& bytes, const std::string& to,
                            std::uint16_t port) {
  // The main socket is aimed at the destination before each send, so replies leave from the
  // controller's own address and port.
  socket_.SetRemoteAddress(to);
  socket_.SetRemotePort(std::to_string(port));
  (void)socket_.SendData(bytes);
}

void SimController::sendDue() {
  // Sends every queued reply whose time has passed, in queue order, erasing each as it goes. Only
  // the controller's thread calls this, so pending_ needs no lock.
  const auto now = std::chrono::steady_clock::now();
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->due <= now) {
      sendNow(it->bytes, it->to, it->port);
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace pelorin::sim

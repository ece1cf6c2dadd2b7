// sim-controller: one simulated LED display controller on a loopback address, for the demo.
//
//   sim-controller --address 127.0.0.2 [--port 6100] [--reply-port 6100] [--png FILE] [--log]
//                  [--fault drop|delay:MS|truncate:N|wrong-address|garbage] [--restart-ms MS]
//                  [--word-fault WORD:lose-first=N|lose-every=N|delay=MS]...
//                  [--flash-fault corrupt-read=ADDR|skip-program=ADDR|silent-after=N|wrong-handle]...
//
// Runs until SIGINT or SIGTERM. With --png the image of the latest strips is rewritten once a
// second (when it changed); with --log every datagram is printed as one line.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <map>
#include <string>
#include <string_view>

#include "sim_controller.h"

namespace {

using pelorin::sim::Fault;
using pelorin::sim::FaultSettings;

// Returns the exit status 2 so that `main` can `return usage();` directly.
int usage() {
  std::cerr
      << "usage: sim-controller --address A [--port P] [--reply-port P] [--png FILE] [--log]\n"
         "                      [--fault drop|delay:MS|truncate:N|wrong-address|garbage] [--restart-ms MS]\n"
         "                      [--word-fault WORD:lose-first=N|lose-every=N|delay=MS]...\n"
         "                      [--flash-fault "
         "corrupt-read=ADDR|skip-program=ADDR|silent-after=N|wrong-handle]...\n";
  return 2;
}

// "PPAGE:lose-first=1" into the word and its fault, added to `faults`.
bool parseWordFault(std::string_view text, std::map<pelorin::Word, pelorin::sim::WordFault>& faults) {
  const auto colon = text.find(':');
  const auto equals = text.find('=');
  // The word must come before the value: in "PPAGE:lose-first=1" the colon splits off "PPAGE", and
  // the text between colon and "=" names the fault.
  if (colon == std::string_view::npos || equals == std::string_view::npos || equals < colon) return false;
  const auto word =
      pelorin::commandWord(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), colon));
  // Rejects any prefix that `commandWord` accepts but whose kind's text is not exactly that
  // prefix.
  if (!word || pelorin::kindOf(*word).text != text.substr(0, colon)) return false;
  const std::string_view what = text.substr(colon + 1, equals - colon - 1);
  // A non-numeric value throws here; `main` catches it and prints the usage.
  const int value = std::stoi(std::string(text.substr(equals + 1)));
  // Several --word-fault options for the same word fill one entry, so "lose-first=1" and
  // "delay=50" can both apply to it.
  auto& f = faults[*word];
  if (what == "lose-first")
    f.loseFirst = value;
  else if (what == "lose-every")
    f.loseEvery = value;
  else if (what == "delay")
    f.delay = std::chrono::milliseconds(value);
  else
    return false;
  return true;
}

bool parseFlashFault(std::string_view text, pelorin::sim::FlashFaults& faults) {
  if (text == "wrong-handle") {
    faults.wrongConnectHandle = true;
    return true;
  }
  const auto equals = text.find('=');
  if (equals == std::string_view::npos) return false;
  const std::string_view what = text.substr(0, equals);
  // Base 0 lets addresses be given in hex or octal: "corrupt-read=0x1000" gives 4096 and "010"
  // gives 8.
  const auto value = std::stoul(std::string(text.substr(equals + 1)), nullptr, 0);
  if (what == "corrupt-read")
    faults.corruptRead = static_cast<std::uint32_t>(value);
  else if (what == "skip-program")
    faults.skipProgram = static_cast<std::uint32_t>(value);
  else if (what == "silent-after")
    faults.silentAfterPages = static_cast<int>(value);
  else
    return false;
  return true;
}

// Only one general fault is kept: a later --fault replaces an earlier one in `main`.
std::optional<FaultSettings> parseFault(std::string_view text) {
  FaultSettings f;
  const auto number = [&](std::string_view prefix) {
    return std::stoul(std::string(text.substr(prefix.size())));
  };
  try {
    if (text == "drop")
      f.fault = Fault::Drop;
    else if (text == "wrong-address")
      f.fault = Fault::WrongAddress;
    else if (text == "garbage")
      f.fault = Fault::Garbage;
    else if (text.starts_with("delay:")) {
      f.fault = Fault::Delay;
      // "delay:250" gives 250 ms; an empty or non-numeric number makes `stoul` throw, which the
      // catch below turns into nothing.
      f.delay = std::chrono::milliseconds(number("delay:"));
    } else if (text.starts_with("truncate:")) {
      f.fault = Fault::Truncate;
      f.truncateTo = number("truncate:");
    } else
      return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return f;
}

std::string describe(const pelorin::sim::ReceivedDatagram& d) {
  // Shows "?" when the datagram's bytes do not start with a known command word.
  const auto word = pelorin::commandWord(d.bytes);
  return word ? std::string(pelorin::kindOf(*word).text) : std::string("?");
}

}  // namespace

int main(int argc, char** argv) {
  pelorin::sim::SimControllerConfig config;
  std::string png;
  bool log = false;
  std::optional<FaultSettings> fault;
  std::map<pelorin::Word, pelorin::sim::WordFault> wordFaults;
  pelorin::sim::FlashFaults flashFaults;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string_view arg = argv[i];
      const auto value = [&]() -> std::string {
        if (i + 1 >= argc) throw std::invalid_argument("missing value");
        return argv[++i];
      };
      if (arg == "--address")
        config.address = value();
      else if (arg == "--port")
        config.port = static_cast<std::uint16_t>(std::stoul(value()));
      else if (arg == "--reply-port")
        config.replyPort = static_cast<std::uint16_t>(std::stoul(value()));
      else if (arg == "--png")
        png = value();
      else if (arg == "--log")
        log = true;
      else if (arg == "--restart-ms")
        config.restartTime = std::chrono::milliseconds(std::stoul(value()));
      else if (arg == "--word-fault") {
        if (!parseWordFault(value(), wordFaults)) return usage();
      } else if (arg == "--flash-fault") {
        if (!parseFlashFault(value(), flashFaults)) return usage();
      } else if (arg == "--fault") {
        fault = parseFault(value());
        if (!fault) return usage();
      } else
        return usage();
    }
  } catch (const std::exception&) {
    // Also catches failed number conversions and a missing value after the last option.
    return usage();
  }
  if (!config.address.starts_with("127.")) {
    std::cerr << "sim-controller: only loopback addresses (127.x.x.x) are served\n";
    return 2;
  }

  // The signals are taken by sigtimedwait below, never by the controller's thread.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // The mask is set before `start`, since threads inherit the blocked set; the signals then stay
  // pending until `sigtimedwait` takes them.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  auto sim = pelorin::sim::SimController::start(config);
  if (!sim) {
    std::cerr << "sim-controller: cannot bind " << config.address << ":" << config.port << "\n";
    return 1;
  }
  // Faults are set only after a successful bind, because the controller object exists only then.
  if (fault) sim->setFault(*fault);
  for (const auto& [word, f] : wordFaults) sim->setWordFault(word, f);
  sim->setFlashFaults(flashFaults);
  if (log) {
    sim->setLog([address = config.address](const pelorin::sim::ReceivedDatagram& d) {
      std::printf("%s <- %s:%u %s %zu bytes\n", address.c_str(), d.fromAddress.c_str(), d.fromPort,
                  describe(d).c_str(), d.bytes.size());
      // Flushing after each line lets a reader on a pipe see every datagram as it arrives.
      std::fflush(stdout);
    });
  }
  std::printf("sim-controller listening on %s:%u, replies to port %u\n", config.address.c_str(), sim->port(),
              config.replyPort);
  std::fflush(stdout);

  std::size_t lastCount = 0;
  bool pngWritten = false;
  for (;;) {
    const timespec second{1, 0};
    // Returns the signal number, or -1 after the one-second timeout or an interruption; in both of
    // those cases the loop goes on to the picture check.
    const int got = sigtimedwait(&signals, nullptr, &second);
    if (got == SIGINT || got == SIGTERM) break;
    if (!png.empty()) {
      const auto count = sim->receivedCount();
      // The picture is written at the first wake-up and afterwards only when new datagrams have
      // arrived; a failed write is retried only after the count changes.
      if (count != lastCount || !pngWritten) {
        if (!sim->writePng(png)) std::cerr << "sim-controller: cannot write " << png << "\n";
        pngWritten = true;
        lastCount = count;
      }
    }
  }
  // One last write on exit, whether or not anything changed; its result is not reported.
  if (!png.empty()) (void)sim->writePng(png);
  return 0;
}

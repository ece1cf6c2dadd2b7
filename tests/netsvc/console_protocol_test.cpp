// The console's framing, its allowed peers and what a received schedule must hold.

#include "netsvc/console_protocol.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "link/hex.h"
#include "netsvc/console_fakes.h"

namespace pelorin {
namespace {

using testing::fromHex;
using testing::toHex;

// The frame is the length 12 as four big-endian bytes, then the head: four 16-bit fields and one
// 32-bit field, all little-endian.
TEST(ConsoleFraming, ConfirmationMessageBytes) {
  // Length 12 big-endian, then the head {2, 4, 4, 0, 12} little-endian.
  const auto framed = frameMessage({ProtoHarmo, CMD_Confirm, 4, 0, 12});
  EXPECT_EQ(toHex(framed), "00 00 00 0C 02 00 04 00 04 00 00 00 0C 00 00 00");
  // readHead reads the body, which starts after the 4-byte length.
  const auto head = readHead(std::span(framed).subspan(4));
  ASSERT_TRUE(head.has_value());
  EXPECT_EQ(*head, (TDataStart{2, 4, 4, 0, 12}));
  EXPECT_EQ(readBodyLength(std::span<const std::uint8_t, 4>(framed.data(), 4)), 12U);
}

TEST(ConsoleFraming, FieldsAreReadFromTheirPlaces) {
  // The fields read as 1, 3, 0x0141, 0xFFFF, and DataSize 0x00640032, which is 6,553,650.
  const auto body = fromHex("01 00 03 00 41 01 FF FF 32 00 64 00");
  const auto head = readHead(body);
  ASSERT_TRUE(head.has_value());
  EXPECT_EQ(*head, (TDataStart{1, 3, 0x141, 0xFFFF, 6'553'650}));
  // x comes from DataSize's high 16 bits (0x64, which is 100) and y from its low 16 bits (0x32,
  // which is 50).
  const ClickPoint at = clickPoint(head->DataSize);
  EXPECT_EQ(at.x, 100);
  EXPECT_EQ(at.y, 50);
  // Eleven bytes are one short of a head.
  EXPECT_FALSE(readHead(std::span(body).first(11)).has_value());
  // The length is read as unsigned, so a set top bit gives a large value rather than a negative
  // one.
  EXPECT_EQ(readBodyLength(std::span<const std::uint8_t, 4>(fromHex("80 00 00 01").data(), 4)), 0x80000001U);
}

// Only lengths from 12, a bare head, up to 39,216 are served.
TEST(ConsoleFraming, BodyLengthsServed) {
  const struct {
    std::uint32_t n;
    bool served;
  } cases[] = {{0, false},     {11, false},     {12, true},          {16, true},
               {39'216, true}, {39'217, false}, {0x7FFFFFFF, false}, {0xFFFFFFFF, false}};
  for (const auto& c : cases) EXPECT_EQ(acceptableBodyLength(c.n), c.served) << c.n;
}

// These helpers fill a sockaddr_storage the way accept would for an IPv4 or IPv6 peer.
sockaddr_storage v4(const char* text) {
  sockaddr_storage s{};
  auto* a = reinterpret_cast<sockaddr_in*>(&s);
  a->sin_family = AF_INET;
  ::inet_pton(AF_INET, text, &a->sin_addr);
  return s;
}

sockaddr_storage v6(const char* text) {
  sockaddr_storage s{};
  auto* a = reinterpret_cast<sockaddr_in6*>(&s);
  a->sin6_family = AF_INET6;
  ::inet_pton(AF_INET6, text, &a->sin6_addr);
  return s;
}

TEST(ConsolePeersSetting, WhoIsServed) {
  const struct {
    const char* setting;
    sockaddr_storage peer;
    bool served;
  } cases[] = {
      {"127.0.0.1", v4("127.0.0.1"), true},
      {"127.0.0.1", v4("127.0.0.10"), false},  // never a prefix match
      {"127.0.0.10", v4("127.0.0.1"), false},
      {" 10.1.2.3 ;\t127.0.0.5 ", v4("127.0.0.5"), true},
      {"10.1.2.3;127.0.0.5", v4("10.1.2.3"), true},
      {"", v4("127.0.0.1"), false},  // an empty list serves nobody
      {"0.0.0.0", v4("127.0.0.1"), false},
      {"127.0.0.1", v6("::ffff:127.0.0.1"), true},  // IPv4-mapped: compared as IPv4
      {"127.0.0.1", v6("::1"), false},
      {"127.0.0.1", v6("::ffff:127.0.0.10"), false},
      {"127.1", v4("127.0.0.1"), false},  // short forms are not addresses here
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseConsolePeers(c.setting).admits(c.peer), c.served) << '"' << c.setting << '"';
  }
}

TEST(ConsolePeersSetting, EntriesThatAreNotAddressesAreReported) {
  const ConsolePeers peers =
      parseConsolePeers("127.0.0.1;; bad ;127.000.0.2;0x7f.0.0.1;256.1.1.1;1.2.3;127.0.0.1;\x01x");
  EXPECT_EQ(peers.allowed.size(), 1U);
  EXPECT_EQ(peers.rejected,
            (std::vector<std::string>{"bad", "127.000.0.2", "0x7f.0.0.1", "256.1.1.1", "1.2.3", "\\x01x"}));
  EXPECT_TRUE(parseConsolePeers(" ; ;").allowed.empty());
  EXPECT_TRUE(parseConsolePeers(" ; ;").rejected.empty());
}

// scheduleProblem accepts Count up to 100, slots 1 to 1024, times below 1440 and types up to 4. It
// rejects a via text of length 40 and a destination of length 200, but accepts a sound path of
// length 255. Entries beyond Count are not checked.
TEST(ReceivedSchedule, ValuesEveryUserCanTake) {
  const struct {
    const char* name;
    void (*change)(sHarmonogram&);
    bool taken;
  } cases[] = {
      {"as built", [](sHarmonogram&) {}, true},
      {"empty", [](sHarmonogram& h) { h = {}; }, true},
      {"full", [](sHarmonogram& h) { h = test::sampleSchedule(100, 0); }, true},
      {"count 101", [](sHarmonogram& h) { h.Count = 101; }, false},
      {"count 255", [](sHarmonogram& h) { h.Count = 255; }, false},
      {"slot 0", [](sHarmonogram& h) { h.entry(2).RozkladPos = 0; }, false},
      {"slot -1", [](sHarmonogram& h) { h.entry(1).RozkladPos = -1; }, false},
      {"slot 1024", [](sHarmonogram& h) { h.entry(3).RozkladPos = 1024; }, true},
      {"slot 1025", [](sHarmonogram& h) { h.entry(3).RozkladPos = 1025; }, false},
      {"time 1439", [](sHarmonogram& h) { h.entry(1).time = 1439; }, true},
      {"time 1440", [](sHarmonogram& h) { h.entry(1).time = 1440; }, false},
      {"type 4", [](sHarmonogram& h) { h.entry(1).typ = 4; }, true},
      {"type 5", [](sHarmonogram& h) { h.entry(1).typ = 5; }, false},
      {"via 39", [](sHarmonogram& h) { h.entry(1).przez1.len = 39; }, true},
      {"via 40", [](sHarmonogram& h) { h.entry(1).przez1.len = 40; }, false},
      {"second via 40", [](sHarmonogram& h) { h.entry(3).przez2.len = 40; }, false},
      {"destination 200", [](sHarmonogram& h) { h.entry(2).cel.len = 200; }, false},
      {"sound path 255", [](sHarmonogram& h) { h.entry(2).pathsound.len = 255; }, true},
      // Entries past the count are not in force: nothing reads them.
      {"garbage past count",
       [](sHarmonogram& h) {
         h.entry(4).RozkladPos = 99999;
         h.entry(4).typ = 200;
       },
       true},
  };
  for (const auto& c : cases) {
    // Each case starts from a valid three-entry schedule and changes one thing.
    sHarmonogram h = test::sampleSchedule(3);
    c.change(h);
    EXPECT_EQ(!scheduleProblem(h).has_value(), c.taken) << c.name;
  }
}

// safeLogLine keeps valid UTF-8 text. It writes control bytes, including DEL and C1 characters
// such as U+0085, and bytes of broken UTF-8 as \xHH. It cuts long lines to kMaxLogLine and adds
// "...".
TEST(ConsoleLogLines, PeerTextIsMadeSafe) {
  EXPECT_EQ(safeLogLine("Wysyłamy harmonogram nr:4"), "Wysyłamy harmonogram nr:4");
  EXPECT_EQ(safeLogLine("a\r\nb\x1b[2J\x7f"), "a\\x0D\\x0Ab\\x1B[2J\\x7F");
  EXPECT_EQ(safeLogLine("\xC2\x85 \xFF \xC3"), "\\x85 \\xFF \\xC3");  // a C1 control, broken UTF-8
  const std::string cut = safeLogLine(std::string(1000, 'x'));
  EXPECT_LE(cut.size(), kMaxLogLine + 3);
  EXPECT_EQ(cut.substr(cut.size() - 3), "...");
  const std::string cutPolish = safeLogLine(std::string(kMaxLogLine - 1, 'x') + "ąą");
  // Each 'ą' is two bytes, so the first one would be split at the limit and is dropped whole.
  EXPECT_EQ(cutPolish, std::string(kMaxLogLine - 1, 'x') + "...");  // never half a character
}

TEST(ConsoleLogLines, KeyCharacters) {
  const struct {
    std::uint16_t number;
    const char* shown;
  } cases[] = {{65, "A"},    {48, "0"},           {13, "\\x0D"},           {0x7F, "\\x7F"},
               {0x141, "Ł"}, {0xD800, "\\uD800"}, {0xFFFF, "\xEF\xBF\xBF"}};
  for (const auto& c : cases) EXPECT_EQ(keyCharacter(c.number), c.shown) << c.number;
}

}  // namespace
}  // namespace pelorin

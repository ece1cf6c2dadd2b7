/*
 * Checks the display link's datagram builders and reply parsers against fixed byte images. The
 * builders are compared as spaced hex text, and their lengths are checked against the
 * DatagramKinds table. The SETIP and information records are checked at the offsets they land on.
 * Replies are cut byte by byte to find the shortest one each parser still accepts. Only pure
 * functions are called here, so no connection or call order is involved.
 */
#include "link/datagrams.h"

#include <gtest/gtest.h>

#include <functional>

#include "link/hex.h"

namespace pelorin {
namespace {

using testing::fromHex;
using testing::hexOf;

// Builds n "00" bytes separated by spaces, so a golden can spell out its zero padding by count;
// zeros(3) gives "00 00 00".
std::string zeros(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += i ? " 00" : "00";
  return s;
}

// Each of the 16 levels is distinct and nonzero (1..16), so a shifted or dropped byte shows up in
// the golden at once.
LightTable levels1to16() {
  LightTable t{};
  for (int i = 0; i < 16; ++i) t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + 1);
  return t;
}

struct Golden {
  const char* name;
  std::vector<std::uint8_t> built;
  std::string hex;
};

// Every builder is compared with a hand-written byte image, and the case name marks the one that
// differs.
TEST(Datagrams, CommandsMatchTheirGoldenBytes) {
  const sDateTime saturday{0, 30, 8, 5, 3, 2016, 7, 65};  // Saturday 5 March 2016, 08:30:00
  std::array<std::uint8_t, FlashPageSize> page{};
  for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::uint8_t>(i);
  const auto vec = [](const auto& d) { return std::vector<std::uint8_t>(d.begin(), d.end()); };
  const std::vector<std::uint8_t> abc{'A', 'B', 'C'};

  const Golden cases[] = {
      {"SDTI", vec(buildSDTI(saturday)),
       "53 44 54 49 00 00 00 00 00 00 00 00 1E 00 08 00 05 00 03 00 E0 07 07 00 41 00"},
      {"SPWMTAB levels 1..16", vec(buildSPWMTAB(2, levels1to16())),
       "53 50 57 4D 54 41 42 02 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10"},
      {"GPWMTAB number at byte 7", vec(buildGPWMTAB(3)), "47 50 57 4D 54 41 42 03 00 00"},
      {"GETLIGHT number at byte 8", vec(buildGETLIGHT(3)), "47 45 54 4C 49 47 48 54 03 00"},
      {"GETINFO before any reply", vec(buildGETINFO(1, sLEDInfo{})),
       "47 45 54 49 4E 46 4F 01 00 00 " + zeros(50)},
      {"SHOW NOP", vec(buildSHOW(0)), "53 48 4F 57 4E 4F 50 00 00 00"},
      {"SHOW DT", vec(buildSHOW(1)), "53 48 4F 57 44 54 00 00 00 00"},
      {"SHOW BLACK", vec(buildSHOW(2)), "53 48 4F 57 42 4C 41 43 4B 00"},
      {"SHOW unknown status", vec(buildSHOW(3)), "53 48 4F 57 00 00 00 00 00 00"},
      {"CONNECT handle 200", vec(buildCONNECT(200)), "43 4F 4E 4E 45 43 54 C8 00 00"},
      {"SETIP host ABC", vec(buildSETIP({10, 1, 2, 3}, {0x00, 0x1F, 0, 0, 0, 0x32}, abc)),
       "53 45 54 49 50 0A 01 02 03 00 1F 00 00 00 32 41 42 43 " + zeros(16)},
      {"SETUST 128 x 48", vec(buildSETUST({2, 1, 3, 7, 128, 48})),
       "53 45 54 55 53 54 02 01 03 07 00 80 30 00"},
      {"RESET", vec(buildRESET()), "52 45 53 45 54 00 00 00 00 00"},
      {"UPGRADE", vec(buildUPGRADE()), "55 50 47 52 41 44 45 00 00 00"},
      {"RPAGE last graphic page", vec(buildRPAGE(1048320)), "52 50 41 47 45 00 FF 0F 00 00"},
      {"ERASE 4096", vec(buildERASE(4096)), "45 52 41 53 45 00 10 00 00 00 " + zeros(256)},
  };
  // Both sides are turned into hex text, so a failure prints readable bytes rather than two
  // vectors of numbers.
  for (const auto& c : cases) {
    EXPECT_EQ(testing::toHex(c.built), testing::toHex(fromHex(c.hex))) << c.name;
  }
}

// Each kind listed in DatagramKinds is built once with empty or zero arguments, and its size must
// equal the table's commandLength. The builders' lengths therefore cannot drift away from the
// table that other code reads.
TEST(Datagrams, LengthsFollowTheKindTable) {
  for (const auto& k : DatagramKinds) {
    std::size_t built = 0;
    switch (k.word) {
      case Word::Sdti:
        built = buildSDTI({}).size();
        break;
      case Word::SpwmTab:
        built = buildSPWMTAB(1, {}).size();
        break;
      case Word::GpwmTab:
        built = buildGPWMTAB(1).size();
        break;
      case Word::GetLight:
        built = buildGETLIGHT(1).size();
        break;
      case Word::GetInfo:
        built = buildGETINFO(1, {}).size();
        break;
      case Word::Show:
        built = buildSHOW(0).size();
        break;
      case Word::Connect:
        built = buildCONNECT(0).size();
        break;
      case Word::SetIp:
        built = buildSETIP({}, {}, {}).size();
        break;
      case Word::SetUst:
        built = buildSETUST({}).size();
        break;
      case Word::Reset:
        built = buildRESET().size();
        break;
      case Word::Upgrade:
        built = buildUPGRADE().size();
        break;
      case Word::Erase:
        built = buildERASE(0).size();
        break;
      case Word::PPage:
        built = buildPPAGE(0, std::array<std::uint8_t, FlashPageSize>{}).size();
        break;
      case Word::RPage:
        built = buildRPAGE(0).size();
        break;
      default:
        // Kinds without a case here are skipped rather than failed, so adding a kind to the table
        // does not break this test until it gets a builder.
        continue;  // strips and the board image: see strips_test; TEST is never sent
    }
    EXPECT_EQ(built, k.commandLength) << k.text;
  }
}

// The record is copied into the request from byte 10 on. Version at record offset 0 lands on
// d[10], the address on bytes 18..21, and Min at offset 47 lands on d[57]. Sec at offset 48 would
// fall on d[58], so zero there shows the 48-byte cut.
TEST(Datagrams, InformationRequestCarriesTheLastRecordsFirst48Bytes) {
  sLEDInfo info;
  info.version = 9;
  info.IP = {10, 0, 0, 7};
  info.Year = 2016;
  info.Min = 30;  // offset 47: carried
  info.Sec = 5;   // offset 48: not carried
  const auto d = buildGETINFO(2, info);
  EXPECT_EQ(d[7], 2);
  EXPECT_EQ(d[10], 9);
  EXPECT_EQ(hexOf(std::span(d).subspan(18, 4)), "0A 00 00 07");
  // 2016 is 0x07E0, written low byte first.
  EXPECT_EQ(hexOf(std::span(d).subspan(52, 2)), "E0 07");
  EXPECT_EQ(d[57], 30);
  EXPECT_EQ(d[58], 0);
  EXPECT_EQ(d[59], 0);
}

// The host name starts at byte 15 and is followed by a zero byte.
TEST(Datagrams, NewAddressHostNameNeverOverrunsTheDatagram) {
  const std::vector<std::uint8_t> led1{'L', 'E', 'D', '1'};
  const auto d = buildSETIP({}, {}, led1);
  EXPECT_EQ(hexOf(std::span(d).subspan(15, 5)), "4C 45 44 31 00");

  // A 23-byte name does not fit: only 18 bytes (15..32) are kept, so the 34-byte datagram still
  // ends in its zero.
  const std::vector<std::uint8_t> long23(23, 'x');
  const auto cut = buildSETIP({}, {}, long23);
  ASSERT_EQ(cut.size(), 34u);
  EXPECT_EQ(std::count(cut.begin() + 15, cut.end(), 'x'), 18);
  EXPECT_EQ(cut[33], 0);  // the name's zero byte stays inside

  // The RESET built from a SETIP keeps everything after the 10-byte head, so the address just sent
  // travels with it.
  const auto reset = resetAfterSETIP(d);
  EXPECT_EQ(hexOf(std::span(reset).first(10)), "52 45 53 45 54 00 00 00 00 00");
  EXPECT_EQ(hexOf(std::span(reset).subspan(10)), hexOf(std::span(d).subspan(10)));
}

// The page follows the 10-byte head, so its first byte is d[10] and its last is d[265], which is
// 10 + 256 - 1 for a 256-byte page.
TEST(Datagrams, PageProgramCarriesAddressAndBytes) {
  std::array<std::uint8_t, FlashPageSize> page{};
  page.front() = 0xAB;
  page.back() = 0xCD;
  const auto d = buildPPAGE(4096, page);
  EXPECT_EQ(hexOf(std::span(d).first(10)), "50 50 41 47 45 00 10 00 00 00");
  EXPECT_EQ(d[10], 0xAB);
  EXPECT_EQ(d[265], 0xCD);
}

// Encoding and then decoding must give back an equal record. The byte checks pin the layout:
// host[23] at byte 41 puts the host at 18..41. Year 2019 (0x07E3, low byte first) and the month,
// day, hour, minute and second (12, 31, 23, 59, 58) follow one byte each from byte 42.
TEST(Datagrams, RecordsRoundTripByteForByte) {
  sLEDInfo info;
  info.version = 1, info.subvers = 2, info.firmware = 3, info.subfirmware = 4, info.language = 5;
  info.LedX = 128, info.LedY = 96, info.Color = 8;
  info.IP = {192, 168, 1, 20};
  info.MAC = {1, 2, 3, 4, 5, 6};
  info.host[0] = 'Z';
  info.host[23] = 'q';
  info.Year = 2019, info.Month = 12, info.Day = 31, info.Hour = 23, info.Min = 59, info.Sec = 58;
  std::array<std::uint8_t, sLEDInfoSize> bytes{};
  encode(info, bytes);
  EXPECT_EQ(bytes[41], 'q');
  EXPECT_EQ(hexOf(std::span(bytes).subspan(42, 8)), "E3 07 0C 1F 17 3B 3A 00");
  EXPECT_EQ(decodeLedInfo(bytes), info);

  const sDateTime t{1, 2, 3, 4, 5, 2020, 6, 366};
  std::array<std::uint8_t, sDateTimeSize> tb{};
  encode(t, tb);
  EXPECT_EQ(decodeDateTime(tb), t);
}

// A reply is matched only when its leading bytes spell a whole reply word. Bytes after the word do
// not matter, while a short or zero-broken word, a command word or empty input gives nullopt.
TEST(Datagrams, ReplyWordsAreRecognisedByTheirLeadingLetters) {
  struct Case {
    const char* hex;
    std::optional<Word> word;
  };
  const Case cases[] = {
      {"54 45 53 54", Word::Test},
      {"54 45 53 54 58 59", Word::Test},           // TESTXY: leading letters match
      {"43 4F 4E 4E 45 43 54 00", Word::Connect},  // handle 0 ends the text after the word
      {"43 4F 4E 4E 45 43", std::nullopt},         // CONNEC: shorter than the word
      {"43 4F 4E 00 45 43 54 05", std::nullopt},   // a zero inside the word
      {"47 45 54 4C 49 47 48 54 01", Word::GetLight},
      {"47 45 54 49 4E 46 4F", Word::GetInfo},
      {"52 50 41 47 45", Word::RPage},
      {"53 48 4F 57 4E 4F 50", std::nullopt},  // a command, not a reply
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(replyWord(fromHex(c.hex)), c.word) << c.hex;
}

// How short a reply may be and still be taken (what it lacks then reads as 0; the reply handler's
// tests show the values): the brightness, light and information replies down to their head, the
// handle and the page only whole.
TEST(Datagrams, RepliesAreTakenDownToTheirMinimumAndNoShorter) {
  // The RPAGE reply is a PPAGE datagram whose first five bytes are overwritten, so it has the same
  // 10 + 256 = 266 bytes.
  const auto vec = [](const auto& d) { return std::vector<std::uint8_t>(d.begin(), d.end()); };
  std::array<std::uint8_t, FlashPageSize> page{};
  auto rpage = vec(buildPPAGE(4096, page));
  std::copy_n("RPAGE", 5, rpage.begin());
  struct Case {
    const char* name;
    std::vector<std::uint8_t> whole;
    std::size_t minimum;
    std::function<bool(std::span<const std::uint8_t>)> taken;
  };
  const Case cases[] = {
      {"GPWMTAB", vec(buildLevelsReply(2, levels1to16())), 10,
       [](auto b) { return parseLevels(b).has_value(); }},
      {"GETLIGHT", vec(buildLightReply(3, 3, 1000)), 10, [](auto b) { return parseLight(b).has_value(); }},
      {"GETINFO", vec(buildInfoReply(1, sLEDInfo{})), 10, [](auto b) { return parseInfo(b).has_value(); }},
      {"CONNECT", vec(buildConnectReply(0)), 8, [](auto b) { return parseConnectHandle(b).has_value(); }},
      {"RPAGE", rpage, 266, [](auto b) { return parsePage(b).has_value(); }},
  };
  // For each reply, the whole reply and its first `minimum` bytes must be accepted, and one byte
  // fewer must be refused.
  for (const auto& c : cases) {
    const std::span<const std::uint8_t> whole(c.whole);
    EXPECT_TRUE(c.taken(whole)) << c.name;
    EXPECT_TRUE(c.taken(whole.first(c.minimum))) << c.name;
    EXPECT_FALSE(c.taken(whole.first(c.minimum - 1))) << c.name;
  }
}

}  // namespace
}  // namespace pelorin

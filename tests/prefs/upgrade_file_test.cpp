/*
 * Checks the upgrade file format on one small image. prepareUpgradeFile writes the head and then
 * the image with each byte XORed with the key byte of the same index modulo 16. checkUpgradeFile
 * accepts the result and hands back the head and the still-scrambled image, and scramble with the
 * same key restores the raw bytes. A second test draws keys from UpgradeKeyGenerator.
 */
#include "prefs/upgrade_file.h"

#include <gtest/gtest.h>

#include "link/hex.h"

namespace pelorin {
namespace {

TEST(UpgradeFile, HeadBytesAndScrambledImage) {
  UpgradeKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0x10 + i);
  const std::vector<std::uint8_t> raw{0x00, 0xFF, 0x10, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0x01};
  const auto file = prepareUpgradeFile(raw, "05.03.2016", "08:30:00 środa", key);
  ASSERT_TRUE(file.error.empty());
  ASSERT_EQ(file.bytes.size(), UpgradeHeadSize + raw.size());
  const std::vector<std::uint8_t> head(file.bytes.begin(), file.bytes.begin() + UpgradeHeadSize);
  EXPECT_EQ(head, testing::fromHex("07 50 45 4C 4F 52 49 4E "                            // Hash
                                   "10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F "    // key
                                   "01 00 "                                              // wersja, subwersja
                                   "0A 30 35 2E 30 33 2E 32 30 31 36 00 00 00 00 00 "    // Data
                                   "0E 30 38 3A 33 30 3A 30 30 20 9C 72 6F 64 61 00"));  // Time, Windows-1250
  // Key index restarts at byte 16 of the image.
  EXPECT_EQ(std::vector<std::uint8_t>(file.bytes.begin() + UpgradeHeadSize, file.bytes.begin() + 62),
            testing::fromHex("10 EE 02 33"));
  EXPECT_EQ(file.bytes[UpgradeHeadSize + 16], 0xAA ^ 0x10);

  const auto checked = checkUpgradeFile(file.bytes);
  ASSERT_TRUE(checked.ok());
  auto image = checked.image;
  scramble(image, checked.head.key);
  // Scrambling twice with one key is the identity, so the raw image must come back.
  EXPECT_EQ(image, raw);
  EXPECT_EQ(checked.head.Time.utf8(), "08:30:00 środa");
  EXPECT_EQ(versionText(checked.head.wersja, checked.head.subwersja), "1.00");
}

TEST(UpgradeFile, KeysAreDrawnAnewBelow255) {
  UpgradeKeyGenerator keys;
  const auto a = keys.draw();
  const auto b = UpgradeKeyGenerator().draw();
  // Two separate generators must not give the same key.
  EXPECT_NE(a, b);
  // In 200 more draws every key byte stays at 254 or below.
  for (int i = 0; i < 200; ++i)
    for (auto k : keys.draw()) ASSERT_LE(k, 254);
}

}  // namespace
}  // namespace pelorin

/*
 * Lays out the controller's flash image as plain structs whose sizes and field offsets are pinned
 * by static_asserts, and trivially copyable so the whole image can be copied byte for byte. The
 * four font kinds share one shape: a language byte, sizes, then per glyph a width, the glyph rows,
 * a control byte and a 16-bit key. They differ only in the integer type of a row (8, 16, 32 or 64
 * bits) and the row count. Explicit pad fields put each array at an offset aligned for its element
 * type, so the compiler adds no hidden padding.
 */
#pragma once
// The graphic data: the whole image of "Flash.ZBR" (controller head, bitmap fonts, logos,
// animations). Natural alignment, little-endian. The glyph rows of the 16-, 32- and 64-row fonts
// are 16-, 32- and 64-bit numbers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace pelorin {

// How many fonts of each kind sflashMono holds; the array lengths there come from these, so
// changing one shifts every later offset and trips the asserts below.
inline constexpr int cfont8 = 8;
inline constexpr int cfont16 = 4;
inline constexpr int cfont32 = 2;
inline constexpr int cfont64 = 2;
inline constexpr int GlyphCount = 256;

struct sfont8 {
  std::uint8_t language = 0;
  std::uint8_t sizeX = 0;
  std::uint8_t sizeY = 0;
  std::array<std::uint8_t, GlyphCount> width{};
  std::array<std::array<std::uint8_t, 8>, GlyphCount> data{};
  std::array<std::uint8_t, GlyphCount> control{};
  // Brings key to an even offset for its 16-bit elements: 3 + 256 + 256 × 8 + 256 = 2563, plus
  // this byte gives 2564.
  std::uint8_t pad1 = 0;
  std::array<std::uint16_t, GlyphCount> key{};
};
// 2564 + 256 × 2 bytes of key = 3076.
static_assert(sizeof(sfont8) == 3076);
static_assert(offsetof(sfont8, width) == 3 && offsetof(sfont8, data) == 259);
static_assert(offsetof(sfont8, control) == 2307 && offsetof(sfont8, key) == 2564);

struct sfont16 {
  std::uint8_t language = 0;
  std::uint8_t sizeX = 0;
  std::uint8_t sizeY = 0;
  std::array<std::uint8_t, GlyphCount> width{};
  // Moves data from 259 to 260, a multiple of the row size for both the 16-bit rows here and the
  // 32-bit rows of sfont32.
  std::uint8_t pad0 = 0;
  std::array<std::array<std::uint16_t, 16>, GlyphCount> data{};
  std::array<std::uint8_t, GlyphCount> control{};
  std::array<std::uint16_t, GlyphCount> key{};
};
// 260 + 256 × 16 × 2 = 8452; control adds 256 to give 8708; key adds 512 to give 9220.
static_assert(sizeof(sfont16) == 9220);
static_assert(offsetof(sfont16, data) == 260 && offsetof(sfont16, control) == 8452 &&
              offsetof(sfont16, key) == 8708);

struct sfont32 {
  std::uint8_t language = 0;
  std::uint8_t sizeX = 0;
  std::uint8_t sizeY = 0;
  std::array<std::uint8_t, GlyphCount> width{};
  std::uint8_t pad0 = 0;
  std::array<std::array<std::uint32_t, 32>, GlyphCount> data{};
  std::array<std::uint8_t, GlyphCount> control{};
  std::array<std::uint16_t, GlyphCount> key{};
};
static_assert(sizeof(sfont32) == 33'796);
static_assert(offsetof(sfont32, data) == 260 && offsetof(sfont32, control) == 33'028 &&
              offsetof(sfont32, key) == 33'284);

struct sfont64 {
  std::uint8_t language = 0;
  std::uint8_t sizeX = 0;
  std::uint8_t sizeY = 0;
  std::array<std::uint8_t, GlyphCount> width{};
  // Five bytes take data from 259 to 264, a multiple of 8 for the 64-bit rows; 264 + 256 × 64 × 8
  // = 131336.
  std::array<std::uint8_t, 5> pad0{};
  std::array<std::array<std::uint64_t, 64>, GlyphCount> data{};
  std::array<std::uint8_t, GlyphCount> control{};
  std::array<std::uint16_t, GlyphCount> key{};
};
static_assert(sizeof(sfont64) == 132'104);
static_assert(offsetof(sfont64, data) == 264 && offsetof(sfont64, control) == 131'336 &&
              offsetof(sfont64, key) == 131'592);

struct slogo {
  std::uint8_t sizeX = 0;
  std::uint8_t sizeY = 0;
  std::array<std::array<std::uint8_t, 64>, 16> data{};
};
static_assert(sizeof(slogo) == 1026);

struct sanim {
  std::uint8_t sizeX = 0;
  std::uint8_t sizeY = 0;
  std::uint8_t rate = 0;
  std::uint8_t frames = 0;
  std::array<std::array<std::array<std::uint8_t, 32>, 8>, 50> data{};
};
static_assert(sizeof(sanim) == 12'804);

struct sflashMono {
  std::uint8_t version = 0, subvers = 0, firmware = 0, subfirmware = 0;
  std::uint8_t language = 0, LedX = 0, LedY = 0, Color = 0;
  std::uint8_t IP1 = 0, IP2 = 0, IP3 = 0, IP4 = 0;
  std::uint8_t MAC1 = 0, MAC2 = 0, MAC3 = 0, MAC4 = 0, MAC5 = 0, MAC6 = 0;
  std::array<std::uint8_t, 24> host{};
  // Fills the head out to 4096: host ends at 42, and 42 + 4054 = 4096.
  std::array<std::uint8_t, 4054> Wyrownanie{};
  // 4096 + 393216 = 397312, where font8 begins.
  std::array<std::uint8_t, 393'216> Empty{};
  std::array<sfont8, cfont8> font8{};
  std::array<sfont16, cfont16> font16{};
  std::array<sfont32, cfont32> font32{};
  std::array<sfont64, cfont64> font64{};
  std::array<slogo, 64> logo{};
  std::array<sanim, 15> anim{};
  // Without these 4 bytes the image is 1048324 bytes. The 8-byte alignment that the 64-bit rows
  // impose would round it up to 1048328 anyway. Naming the bytes makes them a member that is
  // zero-initialised.
  std::array<std::uint8_t, 4> pad{};
};

static_assert(std::is_standard_layout_v<sflashMono> && std::is_trivially_copyable_v<sflashMono>);
static_assert(sizeof(sflashMono) == 1'048'328);
static_assert(offsetof(sflashMono, IP1) == 8 && offsetof(sflashMono, MAC1) == 12);
static_assert(offsetof(sflashMono, host) == 18 && offsetof(sflashMono, Wyrownanie) == 42);
static_assert(offsetof(sflashMono, Empty) == 4096);
static_assert(offsetof(sflashMono, font8) == 397'312);
// Each font offset is the previous one plus the fonts before it: 397312 + 8 × 3076 = 421920, then
// + 4 × 9220 = 458800, + 2 × 33796 = 526392, + 2 × 132104 = 790600, and the logos add 64 × 1026 to
// reach 856264.
static_assert(offsetof(sflashMono, font16) == 421'920);
static_assert(offsetof(sflashMono, font32) == 458'800);
static_assert(offsetof(sflashMono, font64) == 526'392);
static_assert(offsetof(sflashMono, logo) == 790'600);
static_assert(offsetof(sflashMono, anim) == 856'264);

}  // namespace pelorin

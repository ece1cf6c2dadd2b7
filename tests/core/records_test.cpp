#include "core/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace pelorin {
namespace {

TEST(Records, FullCapacityTextsSurviveAByteCopy) {
  auto r = std::make_unique<srelacja>();
  r->numerkursu.assign(std::string(16, 'N'));
  r->uwagi.assign(std::string(128, 'U'));
  r->text_to.setUtf8(std::string(45, 'D'));
  r->pathsound.assign(std::string(254, 'p'));
  EXPECT_EQ(r->text_to.len, 40);

  std::array<std::uint8_t, sizeof(srelacja)> image{};
  std::memcpy(image.data(), r.get(), sizeof(srelacja));
  EXPECT_EQ(image[198], 40);  // length byte of text_to
  EXPECT_EQ(image[8028], 254);

  auto back = std::make_unique<srelacja>();
  std::memcpy(back.get(), image.data(), sizeof(srelacja));
  EXPECT_EQ(back->uwagi.bytes(), std::string(128, 'U'));
  EXPECT_EQ(back->pathsound.bytes(), std::string(254, 'p'));
}

}  // namespace
}  // namespace pelorin

/*
 * Gives render tests one fixture: a LedRenderer wired to heap-allocated buffers, font data,
 * today's schedules and a manually set clock. Its preview callback appends every (kind, number)
 * pair to `previews`.
 */
#pragma once
// A renderer over box-glyph graphic data, a manual clock and hand-made schedules.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "render/font_fixture.h"
#include "render/led_renderer.h"

namespace pelorin::test {

class RendererTest : public ::testing::Test {
 protected:
  std::unique_ptr<LedBuffers> buffers = std::make_unique<LedBuffers>();
  std::unique_ptr<sflashMono> flash = boxFlash();
  std::unique_ptr<TodaySchedules> schedules = std::make_unique<TodaySchedules>();
  ManualClock clock{fromCivil(2016, 5, 10, 8, 5, 9)};
  std::vector<std::pair<PreviewKind, int>> previews;
  // Declared last because it binds to every member above; members are built in declaration order.
  LedRenderer r{*buffers, *flash, *schedules, clock,
                [this](PreviewKind k, int n) { previews.emplace_back(k, n); }};

  sLED& board(int n) { return buffers->LEDS[static_cast<std::size_t>(n)]; }
  sLEDBIG& hall(int n) { return buffers->LEDBig[static_cast<std::size_t>(n)]; }

  // Appends an entry to bay `bay`'s schedule and returns its 1-based index.
  int addRun(int bay, int hour, int minute, const std::string& cel, int typ = 0,
             const std::string& przez1 = "", const std::string& przez2 = "") {
    sHarmonogram& h = *schedules->slot(bay);
    sRelacjaHarmonogram& e = h.Harmo[h.Count];
    // Minutes since midnight, so 8:05 is stored as 485.
    e.time = static_cast<std::uint16_t>(hour * 60 + minute);
    e.used = true;
    e.cel.setUtf8(cel);
    e.przez1.setUtf8(przez1);
    e.przez2.setUtf8(przez2);
    e.typ = static_cast<std::uint8_t>(typ);
    // The entry goes in at the current Count, and Count is then incremented, so the returned value
    // is the new entry's 1-based index.
    return ++h.Count;
  }
};

}  // namespace pelorin::test

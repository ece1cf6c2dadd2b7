// The graphic data the build makes: its size, the fonts and glyphs the pages need, and whole
// pages drawn with it. Glyph shapes come from FreeType and are not compared pixel by pixel.

#include <gtest/gtest.h>

#include "core/data_files.h"
#include "render/led_renderer.h"
#include "render/render_fixture.h"

namespace pelorin {
namespace {

class GraphicDataTest : public test::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    const FileResult loaded = LoadFlash(PELORIN_GRAPHIC_DATA, *flash);
    ASSERT_TRUE(loaded.ok()) << PELORIN_GRAPHIC_DATA << ": " << loaded.message;
  }
  bool glyphHasInk(int font, char16_t c) {
    leds().ClearLED(12);
    r.text.SetFont(12, font);
    r.text.DrawText(12, 0, 0, std::u16string(1, c));
    return test::litCount(board(12)) > 0;
  }
  Leds& leds() { return r.leds; }
};

TEST_F(GraphicDataTest, EveryFontNumberHasGlyphs) {
  for (int font = fnt8_0; font <= fnt64_1; ++font) {
    r.text.SetFont(1, font);
    EXPECT_GT(r.text.GetHeightFont(1), 0) << font;
    for (char16_t c : std::u16string(u"Aa0:ŁóżĘ°"))
      EXPECT_GT(r.text.GetWidthFont(1, c), 0) << font << " " << static_cast<int>(c);
  }
  // Within the board's 48 rows only the 8- and 16-row fonts can be looked at whole.
  for (int font = fnt8_0; font <= fnt16_3; ++font)
    for (char16_t c : std::u16string(u"AaĄąĆćĘęŁłÓóŃńŚśŹźŻż°0"))
      EXPECT_TRUE(glyphHasInk(font, c)) << font << " " << static_cast<int>(c);
  EXPECT_TRUE(glyphHasInk(fnt16_2, char16_t{5}));  // the bus pictogram
}

TEST_F(GraphicDataTest, PagesAndHallDisplaysDrawSomething) {
  addRun(1, 8, 0, "Kraków Główny", 2, "Miechów, Słomniki");
  addRun(2, 8, 3, "Zakopane", 1, "Nowy Targ");
  addRun(2, 8, 10, "Wrocław", 0);
  addRun(3, 9, 30, "Łódź Kaliska", 0, std::string(30, 'x'));
  r.inputs.infoBar = {u"10.05.2016", u"-3.5°C", u"77.4%", u"1013hPa"};
  const std::uint8_t pages[] = {0, 0, PageNextRun, PageClock, PageDateTime, PageWeather, 0, 0, 0};
  for (int bay = 1; bay <= 9; ++bay) board(bay).ShowType = pages[bay - 1];
  for (int cycle = 0; cycle < 2; ++cycle)
    for (int bay = 1; bay <= 9; ++bay) r.pages.EngineRefreshLED(bay);
  for (int bay = 1; bay <= 6; ++bay) EXPECT_GT(test::litCount(board(bay)), 50) << bay;
  for (int bay = 7; bay <= 9; ++bay) EXPECT_EQ(test::litCount(board(bay)), 0) << bay;

  r.hall.CreateBigLEDS();
  r.hall.LEDBIGDrawDataCzas();
  r.hall.AnimateLedsBig();
  EXPECT_GT(hall(1).planeheight, 0);
  EXPECT_GT(hall(2).planeheight, 0);
  // The clock line stays inside the screen's last ten rows and is not cut at either end.
  for (int d = 1; d <= 2; ++d) {
    int lit = 0;
    for (int x = 0; x < LEDBIGX; ++x)
      for (int y = 118; y < cLEDBIGY; ++y) lit += r.leds.GetPixelBig(d, x, y) != 0;
    EXPECT_GT(lit, 100);
    for (int y = 116; y < cLEDBIGY; ++y) {
      EXPECT_EQ(r.leds.GetPixelBig(d, 0, y), 0) << y;
      EXPECT_EQ(r.leds.GetPixelBig(d, 127, y), 0) << y;
    }
  }
}

TEST_F(GraphicDataTest, PreviewImagesUseThePreviewColours) {
  board(4).ShowType = PageClock;
  r.pages.EngineRefreshLED(4);
  r.colours = {0x00FF00, 0x102030};
  const RgbImage img = r.boardPreview(4);
  ASSERT_EQ(img.width, LEDX);
  ASSERT_EQ(img.height, LEDY);
  for (int x = 0; x < LEDX; ++x)
    for (int y = 0; y < LEDY; ++y)
      ASSERT_EQ(img.get(x, y), board(4).screen[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]
                                   ? 0x00FF00U
                                   : 0x102030U);
  EXPECT_EQ(r.boardPreview(13).width, 0);
  EXPECT_EQ(r.hallPreview(1).height, cLEDBIGY);
}

}  // namespace
}  // namespace pelorin

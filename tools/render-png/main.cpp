// render-png: draws the bay boards and the two hall displays as the send loop would at a given
// time, from a timetable and graphic data, and saves them as PNG pictures (bay1.png .. bay9.png,
// hall1.png, hall2.png, halls.png with both side by side).
//
//   render-png --flash Flash.ZBR [--timetable Rozklad.ZBR] [--time 2016-05-10T08:05:09]
//              [--page BAY=N]... [--run BAY,HH:MM,TYPE,DESTINATION[,VIA1[,VIA2]]]...
//              [--date TEXT] [--temp TEXT] [--humidity TEXT] [--pressure TEXT]
//              [--cycles N] [--scale N] [--grid] OUTDIR
//
// --page sets a bay's page (0 blank, 1 clock, 2 date and time, 3 weather, 4 next run; default 4).
// --run adds a run to a bay's schedule of the day (after the timetable's own). --cycles runs that
// many nine-tick send cycles (10 ms a tick) so long via texts and tall hall stacks move on.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/cp1250.h"
#include "core/data_files.h"
#include "render/led_renderer.h"

namespace pelorin {
namespace {

struct Options {
  std::string flash, timetable, outdir;
  LocalTime time = fromCivil(2016, 5, 10, 8, 5, 9);
  std::vector<std::pair<int, int>> pages;
  std::vector<std::string> runs;
  std::optional<std::string> date, temp, humidity, pressure;
  int cycles = 2;  // the first cycle composes the halls before bays 2..9 are drawn
  int scale = 4;
  bool grid = false;
};

[[noreturn]] void usage(const std::string& why) {
  std::cerr
      << "render-png: " << why
      << "\nusage: render-png --flash FILE [--timetable FILE] [--time ISO] [--page BAY=N]... "
         "[--run BAY,HH:MM,TYPE,DEST[,VIA1[,VIA2]]]... [--date T] [--temp T] [--humidity T] [--pressure T] "
         "[--cycles N] [--scale N] [--grid] OUTDIR\n";
  std::exit(2);
}

std::u16string utf16(const std::string& utf8) {
  std::u16string out;
  for (char32_t cp : cp1250::decodeUtf8(utf8)) out.push_back(static_cast<char16_t>(cp <= 0xFFFF ? cp : U'?'));
  return out;
}

std::vector<std::string> splitFields(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream ss(s);
  std::string item;
  while (std::getline(ss, item, sep)) out.push_back(item);
  return out;
}

void addRun(TodaySchedules& schedules, const std::string& fields) {
  const auto f = splitFields(fields, ',');
  if (f.size() < 4) usage("--run needs BAY,HH:MM,TYPE,DESTINATION");
  const int bay = std::stoi(f[0]);
  sHarmonogram* h = schedules.slot(bay);
  if (h == nullptr || bay > PeronCount) usage("--run: bay must be 1..9");
  if (h->count() >= HarmoMax) usage("--run: the bay's schedule is full");
  int hh = 0, mm = 0;
  if (std::sscanf(f[1].c_str(), "%d:%d", &hh, &mm) != 2 || hh < 0 || hh > 23 || mm < 0 || mm > 59)
    usage("--run: time must be HH:MM");
  sRelacjaHarmonogram& e = h->Harmo[static_cast<std::size_t>(h->count())];
  e = sRelacjaHarmonogram{};
  e.time = static_cast<std::uint16_t>(hh * 60 + mm);
  e.used = true;
  e.typ = static_cast<std::uint8_t>(std::stoi(f[2]));
  e.cel.setUtf8(f[3]);
  if (f.size() > 4) e.przez1.setUtf8(f[4]);
  if (f.size() > 5) e.przez2.setUtf8(f[5]);
  h->Count = static_cast<std::uint8_t>(h->count() + 1);
}

// Each LED as a scale x scale block; with a grid, the last row and column of a block stay a
// shade of the background so single LEDs can be told apart.
RgbImage enlarge(const RgbImage& img, int scale, bool grid, PreviewColours c) {
  RgbImage out(img.width * scale, img.height * scale);
  const std::uint32_t gap = grid ? 0x303030 : c.LEDBack;
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      const bool edge = grid && scale > 2 && (x % scale == scale - 1 || y % scale == scale - 1);
      out.set(x, y, edge ? gap : img.get(x / scale, y / scale));
    }
  return out;
}

RgbImage sideBySide(const RgbImage& a, const RgbImage& b, int gap) {
  RgbImage out(a.width + gap + b.width, std::max(a.height, b.height));
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) out.set(x, y, 0x202020);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) out.set(x, y, a.get(x, y));
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) out.set(a.width + gap + x, y, b.get(x, y));
  return out;
}

Options parse(int argc, char** argv) {
  Options o;
  auto value = [&](int& i) -> std::string {
    if (i + 1 >= argc) usage(std::string(argv[i]) + " needs a value");
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--flash")
      o.flash = value(i);
    else if (a == "--timetable")
      o.timetable = value(i);
    else if (a == "--time") {
      const auto t = parseIsoLocal(value(i));
      if (!t) usage("--time must be an ISO local time");
      o.time = *t;
    } else if (a == "--page") {
      int bay = 0, page = 0;
      if (std::sscanf(value(i).c_str(), "%d=%d", &bay, &page) != 2 || bay < 1 || bay > PeronCount)
        usage("--page must be BAY=N with BAY 1..9");
      o.pages.emplace_back(bay, page);
    } else if (a == "--run")
      o.runs.push_back(value(i));
    else if (a == "--date")
      o.date = value(i);
    else if (a == "--temp")
      o.temp = value(i);
    else if (a == "--humidity")
      o.humidity = value(i);
    else if (a == "--pressure")
      o.pressure = value(i);
    else if (a == "--cycles")
      o.cycles = std::max(1, std::atoi(value(i).c_str()));
    else if (a == "--scale")
      o.scale = std::clamp(std::atoi(value(i).c_str()), 1, 16);
    else if (a == "--grid")
      o.grid = true;
    else if (o.outdir.empty() && !a.starts_with("--"))
      o.outdir = a;
    else
      usage("unknown argument " + a);
  }
  if (o.flash.empty() || o.outdir.empty()) usage("--flash and OUTDIR are needed");
  return o;
}

int run(const Options& o) {
  auto flash = std::make_unique<sflashMono>();
  if (const FileResult f = LoadFlash(o.flash, *flash); !f.ok()) usage(o.flash + ": " + f.message);
  auto schedules = std::make_unique<TodaySchedules>();
  ManualClock clock(o.time);
  const CivilTime t = clock.civilNow();
  if (!o.timetable.empty()) {
    auto rozklad = std::make_unique<sRozklad>();
    if (const FileResult f = LoadRozklad(o.timetable, *rozklad); !f.ok())
      usage(o.timetable + ": " + f.message);
    schedules->rebuild(*rozklad, t.year, t.month, t.day);
  }
  for (const auto& r : o.runs) addRun(*schedules, r);

  auto buffers = std::make_unique<LedBuffers>();
  LedRenderer r(*buffers, *flash, *schedules, clock);
  char date[32];
  std::snprintf(date, sizeof date, "%02d.%02d.%04d", t.day, t.month, t.year);
  r.inputs.infoBar.lData = utf16(o.date.value_or(date));
  r.inputs.infoBar.lTemp = utf16(o.temp.value_or("---"));
  r.inputs.infoBar.lWilgoc = utf16(o.humidity.value_or("---"));
  r.inputs.infoBar.lCisnienie = utf16(o.pressure.value_or("---"));
  for (int bay = 1; bay <= PeronCount; ++bay)
    buffers->LEDS[static_cast<std::size_t>(bay)].ShowType = PageNextRun;
  for (auto [bay, page] : o.pages)
    buffers->LEDS[static_cast<std::size_t>(bay)].ShowType = static_cast<std::uint8_t>(page);

  // The send loop: one bay a tick; after bay 1 the hall displays.
  for (int cycle = 0; cycle < o.cycles; ++cycle)
    for (int bay = 1; bay <= PeronCount; ++bay) {
      r.pages.EngineRefreshLED(bay);
      if (bay == 1) {
        r.hall.CreateBigLEDS();
        r.hall.LEDBIGDrawDataCzas();
        r.hall.AnimateLedsBig();
      }
      clock.advance(std::chrono::milliseconds(10));
    }

  std::filesystem::create_directories(o.outdir);
  bool ok = true;
  auto save = [&](const std::string& name, const RgbImage& img) {
    const std::string path = (std::filesystem::path(o.outdir) / name).string();
    if (!writePng(path, img)) {
      std::cerr << "render-png: cannot write " << path << "\n";
      ok = false;
    }
  };
  for (int bay = 1; bay <= PeronCount; ++bay)
    save("bay" + std::to_string(bay) + ".png", enlarge(r.boardPreview(bay), o.scale, o.grid, r.colours));
  const RgbImage h1 = enlarge(r.hallPreview(1), o.scale, o.grid, r.colours);
  const RgbImage h2 = enlarge(r.hallPreview(2), o.scale, o.grid, r.colours);
  save("hall1.png", h1);
  save("hall2.png", h2);
  save("halls.png", sideBySide(h1, h2, 4 * o.scale));
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace pelorin

int main(int argc, char** argv) {
  try {
    return pelorin::run(pelorin::parse(argc, argv));
  } catch (const std::exception& e) {
    std::cerr << "render-png: " << e.what() << "\n";
    return 1;
  }
}

#pragma once
// A station in a temporary folder with every service on loopback, for the tests and benchmarks
// that build a Station or a Program in-process.
//
// writeStationFolder(root, files) makes root/settings/PelorinZBR.ini and root/data/:
//   - the settings file is "[text]\nProgramPath=<root/data>\n" followed by files.settings as it
//     stands (lines ending in "\n"; they may open further sections such as [number]);
//   - data/Flash.ZBR holds graphic data of zero bytes unless files.flash is false;
//   - data/Rozklad.ZBR is what files.timetable says: none, all zero bytes (a well-formed
//     timetable without runs), a copy of a file, or a timetable as SaveRozklad writes it.
// It returns false when a folder or file could not be made.
//
// loopbackStation(settingsFolder, controllerPort) gives the options of a station on that settings
// folder (stationSettings(root)) whose link sends to the controllers' `controllerPort` and takes
// their replies on a free port of 127.0.0.1, with the remote console on a free port of 127.0.0.1
// and the status page on a free port (the station serves it on every address). The presence
// broadcast's port and the adapters stay the options' defaults; a test sets what else it needs.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "core/data_files.h"
#include "core/flash.h"
#include "station/station.h"

namespace pelorin::test {

// The timetable a station folder starts with.
class StationTimetable {
 public:
  static StationTimetable none() { return {}; }
  static StationTimetable allZero() { return StationTimetable(Kind::AllZero); }
  static StationTimetable copyOf(std::filesystem::path file) {
    StationTimetable t(Kind::Copy);
    t.file_ = std::move(file);
    return t;
  }
  // `rozklad` is read when the folder is written; it need not live longer.
  static StationTimetable saved(const sRozklad& rozklad) {
    StationTimetable t(Kind::Saved);
    t.rozklad_ = &rozklad;
    return t;
  }

  // Writes it as `target`; false when it could not be written.
  [[nodiscard]] bool writeTo(const std::filesystem::path& target) const {
    switch (kind_) {
      case Kind::None:
        return true;
      case Kind::AllZero: {
        std::ofstream out(target, std::ios::binary);
        out << std::string(sizeof(sRozklad), '\0');
        return static_cast<bool>(out.flush());
      }
      case Kind::Copy: {
        std::error_code ec;
        return std::filesystem::copy_file(file_, target, ec) && !ec;
      }
      case Kind::Saved:
        return SaveRozklad(target, *rozklad_).ok();
    }
    return false;
  }

 private:
  enum class Kind { None, AllZero, Copy, Saved };
  StationTimetable() = default;
  explicit StationTimetable(Kind kind) : kind_(kind) {}
  Kind kind_ = Kind::None;
  std::filesystem::path file_;
  const sRozklad* rozklad_ = nullptr;
};

struct StationFiles {
  std::string settings;  // after ProgramPath in the [text] section
  StationTimetable timetable = StationTimetable::none();
  bool flash = true;
};

[[nodiscard]] inline std::filesystem::path stationSettings(const std::filesystem::path& root) {
  return root / "settings";
}
[[nodiscard]] inline std::filesystem::path stationData(const std::filesystem::path& root) {
  return root / "data";
}

[[nodiscard]] inline bool writeStationFolder(const std::filesystem::path& root, const StationFiles& files) {
  namespace fs = std::filesystem;
  const fs::path settings = stationSettings(root);
  const fs::path data = stationData(root);
  std::error_code ec;
  fs::create_directories(settings, ec);
  fs::create_directories(data, ec);
  if (!fs::is_directory(settings) || !fs::is_directory(data)) return false;
  {
    std::ofstream ini(settings / "PelorinZBR.ini");
    ini << "[text]\nProgramPath=" << data.string() << "\n" << files.settings;
    if (!ini.flush()) return false;
  }
  if (files.flash) {
    std::ofstream flash(data / "Flash.ZBR", std::ios::binary);
    flash << std::string(sizeof(sflashMono), '\0');
    if (!flash.flush()) return false;
  }
  return files.timetable.writeTo(data / "Rozklad.ZBR");
}

[[nodiscard]] inline StationOptions loopbackStation(const std::filesystem::path& settingsFolder,
                                                    std::uint16_t controllerPort) {
  StationOptions options;
  options.link.controllerPort = controllerPort;
  options.link.listenPort = "0";
  options.link.listenAddress = "127.0.0.1";
  options.consolePort = 0;
  options.consoleAddress = "127.0.0.1";
  options.statusPort = 0;
  options.settingsFolder = QString::fromStdString(settingsFolder.string());
  return options;
}

}  // namespace pelorin::test

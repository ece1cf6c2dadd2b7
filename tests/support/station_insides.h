/*
 * Lets a test reach into one Station through a single reference, handing out its records and
 * services and passing on its timetable, schedule, run-window, registry and log calls. It holds
 * nothing of its own beyond that reference, so what a test reads or changes here is the station's
 * own state. Since s_ is a reference, the const getters still hand out non-const references to the
 * station's objects.
 */
#pragma once
// The station's records and services for tests and benchmarks, which set them up and read what
// the station did with them. The program's windows have no such access: the composition hands
// each window its own part (Station::mainWindow(), preferences(), upgrades(), dispatcher()...).

#include "station/station.h"

namespace pelorin {

class StationInsides {
 public:
  // Keeps only a reference: the station must outlive this object and every reference taken from
  // it, and copies of it all point at the same station.
  explicit StationInsides(Station& station) : s_(station) {}

  [[nodiscard]] const Clock& clock() const { return s_.clock_; }
  [[nodiscard]] AppSettings& settings() const { return s_.settings_; }
  // Dereferences the station's buffers pointer with no check, so it must be set before this is
  // called; buffers() below gives read-only access to the same object.
  [[nodiscard]] LedBuffers& ledBuffers() const { return *s_.buffers_; }
  [[nodiscard]] const LedBuffers& buffers() const { return *s_.buffers_; }
  [[nodiscard]] sRozklad& timetable() const { return *s_.rozklad_; }
  [[nodiscard]] TodaySchedules& schedules() const { return s_.schedules_; }
  [[nodiscard]] const sflashMono& graphicData() const { return *s_.flash_; }
  [[nodiscard]] bool graphicDataLoaded() const { return s_.graphicDataLoaded_; }
  [[nodiscard]] PreviewColours& previewColours() const { return s_.renderer_->colours; }
  [[nodiscard]] const LedRenderer& renderer() const { return *s_.renderer_; }
  [[nodiscard]] const BoardInputs& boardInputs() const { return s_.renderer_->inputs; }
  [[nodiscard]] const rPogoda& weather() const { return s_.tPogoda; }
  [[nodiscard]] const QString& infoText(InfoLabel label) const {
    // The enum value is used directly as the array index, so `label` must lie within the station's
    // infoTexts_ array.
    return s_.infoTexts_[static_cast<std::size_t>(label)];
  }
  [[nodiscard]] DisplayLink& link() const { return *s_.link_; }
  [[nodiscard]] TimetableSaver& saver() const { return *s_.saver_; }
  [[nodiscard]] Announcements& announcements() const { return *s_.announcements_; }
  [[nodiscard]] InfoBarLogic& infoBar() const { return s_.infoBar_; }
  [[nodiscard]] WindowThreadHandover& handover() const { return s_.handover_; }
  [[nodiscard]] const ConsoleLog& consoleLog() const { return s_.consoleLog_; }

  sRozklad& beginTimetableEdit() const { return s_.beginTimetableEdit(); }
  void endTimetableEdit() const { s_.endTimetableEdit(); }
  void saveTimetable() const { s_.saveTimetable(); }
  void rebuildSchedules() const { s_.rebuildSchedules(); }
  void updateRunWindow() const { s_.updateRunWindow(); }
  void RunOpenRegistry(bool on) const { s_.RunOpenRegistry(on); }

  void appendLog(const QString& line) const { s_.appendLog(line); }
  [[nodiscard]] QStringList logLines() const { return s_.logLines(); }

  // Network services.
  [[nodiscard]] const ConsoleServer* console() const { return s_.console_.get(); }
  [[nodiscard]] const rAdapters& adapters() const { return s_.Adapters; }
  [[nodiscard]] const tIP& ownAddress() const { return s_.MyIP; }
  [[nodiscard]] const StatusPage& statusPage() const { return s_.statusPage_; }
  // Reads 0 while the station has no status server, so a test can tell "not listening" from a real
  // port.
  [[nodiscard]] std::uint16_t statusPort() const { return s_.statusServer_ ? s_.statusServer_->port() : 0; }

 private:
  Station& s_;
};

// Returns by value, which is cheap because the object is a single reference, e.g.
// insides(station).timetable().
inline StationInsides insides(Station& station) { return StationInsides(station); }

}  // namespace pelorin

#pragma once
// The station as the main window sees it: what the station tells the window that shows it
// (StationView), and what the window may ask of the station (MainWindowStation). The main window
// gets nothing else of the station; the other windows get their own parts from the composition.
// Window thread only, unless a member says otherwise.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <string_view>

#include "core/records.h"
#include "netsvc/console_session.h"
#include "platform/attachment.h"
#include "platform/clock.h"
#include "platform/handover.h"
#include "render/led_buffers.h"
#include "render/led_renderer.h"
#include "station/info_bar.h"

namespace pelorin {

// The info bar's labels, whose texts the station keeps (the boards draw four of them).
enum class InfoLabel { Internet, Wilgoc, Temp, Zegar, Data, Cisnienie };
inline constexpr int kInfoLabels = 6;

// What the station tells the window that shows it. Window thread; a call may come from inside
// the 10 ms send timer (previewChanged), so it must be quick.
class StationView {
 public:
  virtual ~StationView() = default;
  // A bay board (1..9) or a hall display (1..2) was redrawn.
  virtual void previewChanged(PreviewKind kind, int number) = 0;
  // The eleven previews are to be shown anew (each minute).
  virtual void recoverPreviews() = 0;
  // The settings were read at start: the bay pages are to be shown as stored, the previews black.
  virtual void settingsRead() = 0;
  virtual void infoTextChanged(InfoLabel label, const QString& text) = 0;
  virtual void internetChanged(bool connected) = 0;
  // One line of the diagnostic log, already made safe.
  virtual void logAppended(const QString& line) = 0;
};

// What the main window asks of the station. The station outlives the window.
class MainWindowStation {
 public:
  // The window's title: the program's title, release and own address.
  [[nodiscard]] virtual const QString& caption() const = 0;
  [[nodiscard]] virtual const Clock& clock() const = 0;
  // The diagnostic log so far; the lines after it come through the view.
  [[nodiscard]] virtual QStringList logLines() const = 0;

  // The window that shows the station, for as long as the token is held.
  [[nodiscard]] virtual Attachment attachView(StationView& view) = 0;
  // The window the remote console pictures and drives, for as long as the token is held; the
  // token's drop waits for the console's calls still inside the window.
  [[nodiscard]] virtual Attachment attachConsoleWindow(ConsoleWindow& window) = 0;
  // What the console's calls need to reach the window: the hand-over to the window thread, and
  // the console's log, which takes lines from any thread.
  [[nodiscard]] virtual WindowThreadHandover& handover() = 0;
  [[nodiscard]] virtual const ConsoleLog& consoleLog() const = 0;

  // The displays' pixels, which the previews compare with what they show, and the previews'
  // pictures of them.
  [[nodiscard]] virtual const LedBuffers& buffers() const = 0;
  [[nodiscard]] virtual const LedRenderer& renderer() const = 0;
  // The page bay `bay` (1..9) shows (its combo box's index).
  virtual void setBayPage(int bay, std::uint8_t page) = 0;
  // A click on a label of the info bar; whether the computer is connected afterwards.
  virtual bool infoLabelClicked(InfoBarLogic::Click kind) = 0;

  // The timetable window's working copy: handed out before the window opens, taken back (saved,
  // the schedules and boards rebuilt) after it closed.
  virtual sRozklad& beginTimetableEdit() = 0;
  virtual void endTimetableEdit() = 0;
  // Saves the timetable on the saver's thread (after the dispatcher's changes).
  virtual void saveTimetable() = 0;

  // The exit: the displays show only the clock from now on, for good.
  virtual void stopForExit() = 0;
  // Writes every setting; false when the store could not be written (said in the error log).
  virtual bool saveSettings() = 0;
  // A step of the window that failed and was abandoned: said in the error log, once for each
  // distinct step and message.
  virtual void reportFailure(std::string_view step, std::string_view what) = 0;
  // A line of the error log (stderr and the error-log window).
  virtual void logError(const QString& line) = 0;

 protected:
  ~MainWindowStation() = default;
};

}  // namespace pelorin

#pragma once
// The main window: shows the station (the info bar, the nine bay panels with their page combos
// and previews, the two hall previews), holds the menus and the pop-up, and forwards the
// operators' actions to the station or to the windows the composition gives it. The station
// outlives the window. Window thread only.

#include <QImage>
#include <QLabel>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/preview_label.h"
#include "core/records.h"
#include "platform/qt_dialogs.h"
#include "render/previews.h"
#include "station/info_bar.h"
#include "station/station_view.h"
#include "station/supervision.h"

class QComboBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QVBoxLayout;

namespace pelorin {

// A label of the info bar: reports clicks.
class ClickLabel final : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

class ConsoleBridge;

// What the main window opens and asks, given at its making. The windows the menus and the
// previews' pop-up open are opened modally, with the main window out of the topmost band
// meanwhile; a window left unset disables its menu item, and a bay's day schedule left unset
// opens nothing.
struct MainFormHooks {
  std::function<void(int nrLED)> openDaySchedule = {};  // PokazDzisiejszeKursy
  std::function<void(int year, int month)> openCalendar = {};
  std::function<void()> openPreferences = {};                 // menu "Opcje" -> "Preferencje"
  std::function<void(sRozklad& working)> openTimetable = {};  // "Edytor kursów", on a working copy
  std::function<void()> openDispatcher = {};                  // "Dyspozytor"; the timetable is saved after
  std::function<void()> openAbout = {};                       // "Informacja"
  // Asked when the operator closes the window; unset: the exit question box.
  std::function<bool()> exitQuestion = {};
};

class TMainForm final : public QWidget, private StationView {
  Q_OBJECT
 public:
  explicit TMainForm(MainWindowStation& station, MainFormHooks hooks = {}, QWidget* parent = nullptr);
  ~TMainForm() override;

  // Enables the menu items whose windows are set; also done each time a menu opens.
  void updateMenus();
  // Opens today's schedule of bay or hall preview `nrLED` (1..11).
  void PokazDzisiejszeKursy(int nrLED);
  // The menu items' and pop-up items' actions.
  void EdytorKursowClick();
  void DyspozytorClick();
  void PreferencjeClick();
  void KalendarzClick();
  void InformacjaClick();
  // The pop-up menu as it opens on preview `tag` (shown by a right click).
  QMenu* previewMenu(int tag);
  [[nodiscard]] QMenuBar* menuBar() const { return menuBar_; }

  // The end of the desktop session (a signal): the program's exit as after "Tak" in the exit
  // question, without asking, whatever box or window is open meanwhile; then the window closes.
  void endSession();

  [[nodiscard]] QString weatherLabels() const;  // temperature, humidity, pressure, "|" between

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // StationView
  void previewChanged(PreviewKind kind, int number) override;
  void recoverPreviews() override { RecoveryBigImages(); }
  void settingsRead() override;
  void infoTextChanged(InfoLabel label, const QString& text) override;
  void internetChanged(bool connected) override;
  void logAppended(const QString& line) override;

  void buildLayout();
  void buildLog();
  void buildInfoGroups(QHBoxLayout& top);
  void buildOptionsGroup(QHBoxLayout& top);
  void buildBayGroups(QGridLayout& bays);
  void buildHallGroups(QVBoxLayout& halls);
  void wirePreviews();
  void makePreviews();  // black preview images (step 4 of the start)
  void RecoveryBigImages();
  void stayOnTop();
  // The exit question; true on "Tak".
  [[nodiscard]] bool askExit();
  // The exit as after "Tak", once: the hall displays are switched to the clock and the settings
  // written.
  void exitProgram();
  void buildMenus();
  void withoutTopmost(const std::function<void()>& window);
  void labelClicked(const QString& connectedText, const QString& offlineText, InfoBarLogic::Click kind);
  [[nodiscard]] ClickLabel* label(InfoLabel which) const;

  MainWindowStation& station_;
  const MainFormHooks hooks_;
  // What the window's guarded actions report to: the station's error log.
  const ErrorSink reportStep_ = [this](std::string_view step, std::string_view what) {
    station_.reportFailure(step, what);
  };
  QtMessageBoxes messages_{
      this, [this](const std::string& line) { station_.logError(QString::fromStdString(line)); }};
  std::unique_ptr<ConsoleBridge> consoleBridge_;
  // Declared after what the station and the console reach, so that they are detached first.
  Attachment viewAttached_;
  Attachment consoleAttached_;

  ClickLabel* lInternet = nullptr;
  ClickLabel* lWilgoc = nullptr;
  ClickLabel* lTemp = nullptr;
  ClickLabel* lZegar = nullptr;
  ClickLabel* lData = nullptr;
  ClickLabel* lCisnienie = nullptr;
  std::array<QComboBox*, 10> ccPeron{};  // 1..9
  std::array<PreviewLabel*, 12> iLED{};  // 1..9 bays, 10 and 11 the halls (iLEDA, iLEDB)
  bool exitConfirmed_ = false;           // the exit has begun

  // The hidden diagnostic log: the station's log lines as they come.
  QPlainTextEdit* Memo2 = nullptr;

  QMenuBar* menuBar_ = nullptr;
  QMenu* popup_ = nullptr;
  int popupTag_ = 0;  // GetLEDNumber: the preview the pop-up was opened on
};

}  // namespace pelorin

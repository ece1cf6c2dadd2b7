#pragma once
// The preferences window: connection tests of the controllers, their addresses, brightness
// tables, service settings and test patterns, the working hours, the preview colours and the
// start with the session. It works in place on the program-wide records it is given (controller
// addresses in LedBuffers, AppSettings, the display link) and shows the controllers' replies as
// the link's observer, attached from its making to its end, also while it is closed. Window
// thread only.
//
// While a connection test or an upload runs the window takes no other command and cannot be
// closed. The uploads see the window through its UpgradeView. The window's controls are built
// in prefs_layout.cpp.

#include <QDialog>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "link/controller_link.h"
#include "platform/dialogs.h"
#include "platform/display_pause.h"
#include "platform/error_sink.h"
#include "platform/progress.h"
#include "prefs/connection_test.h"
#include "prefs/test_patterns.h"
#include "prefs/upgrade_actions.h"
#include "settings/settings.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace pelorin {

inline constexpr int widthshort = 535;
inline constexpr int widthWide = 1100;
inline constexpr int PrefsClientHeight = 550;
inline constexpr int AutomaticTestIntervalMs = 100;

// What the window works on. All references outlive the window.
struct PrefsContext {
  ControllerLink& link;
  LedBuffers& leds;
  AppSettings& settings;
  ProgressWindow& progress;
  MessageBoxes& messages;
  FileDialogs& files;
  EventPump pump;  // passes of the connection test's wait
  // Adds (true) or removes (false) the start-with-session entry; returns whether it is there.
  std::function<bool(bool)> runOpenRegistry = {};
  // The displays' pauses: one is held while the window is open and one while an upload runs.
  // None: nothing is paused and the program never ends under the window.
  DisplayPauses* displays = nullptr;
  QWidget* mainWindow = nullptr;  // centring and the wide layout's left edge
  // The colour dialog; nothing when cancelled. Empty: Qt's colour dialog.
  std::function<std::optional<std::uint32_t>()> pickColour = {};
  // Where a command the link refused is said (a field that is not a number): the station's error
  // log. Unset: stderr.
  ErrorSink reportFailure = {};
  // The upload buttons ("Upgrade", "Upgrade Flash SPI", "Przygotowanie "); empty: the button does
  // nothing.
  std::function<void()> onUpgrade = {};
  std::function<void()> onUpgradeFlashSPI = {};
  std::function<void()> onPrepareFlash = {};
};

// Whether `text` is a whole IPv4 address: four decimal parts 0..255 between single dots, with
// nothing else but surrounding blanks. The octets on success.
[[nodiscard]] std::optional<std::array<std::uint8_t, 4>> wholeAddress(const std::string& text);

// The fourth of the non-empty parts between the dots of `text`, read as a decimal number and kept
// as a byte (300 gives 44); nothing with fewer than four parts or when the fourth is not a
// number. "Nowe IP:" takes the MAC's last byte from it.
[[nodiscard]] std::optional<std::uint8_t> fourthPart(const std::string& text);

// The picture of the display test's "Scroll TEST": "TEST" in 64-pixel bold capitals, white on
// black without antialiasing, its top left corner at (x, y) of a hall display's screen.
void drawTestText(HallScreen& screen, int x, int y);

struct PrefsOpener;

class TFormPrefs final : public QDialog, public LinkObserver {
  Q_OBJECT
 public:
  explicit TFormPrefs(PrefsContext context, QWidget* parent = nullptr);
  ~TFormPrefs() override;

  // Prepares the window, shows it modally and, after it closed, stops the display tests and
  // pushes the configuration to controllers 1 and 2. When the program is ending by then (the
  // exit came while the window was open) the tests stop and nothing more is sent: the displays
  // show the clock.
  void ShowModals();

  // The window as the uploads see it.
  [[nodiscard]] UpgradeView& upgradeView();

  // The preview colour samples (0x00BBGGRR).
  void setSampleColours(std::uint32_t pen, std::uint32_t back);
  [[nodiscard]] std::uint32_t penColour() const { return pen_; }
  [[nodiscard]] std::uint32_t backColour() const { return back_; }

  // Whether a connection test or an upload runs: the window takes no other command then.
  [[nodiscard]] bool busy() const { return busy_ > 0 || connection_->Running(); }

  // Reply display (LinkObserver).
  void infoReceived(int number) override { Receive_GetInfo(number); }
  void levelsReceived(int number) override;
  void lightReceived(int number) override;

 protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  class Face;
  friend void OpenPreferences(TFormPrefs& form, const PrefsOpener& opener);

  // The layout (prefs_layout.cpp): the groups of the left column and of the right part, placed
  // as the room allows.
  void buildLayout();
  void buildLeft(QWidget* left);
  QGroupBox* buildNetworkGroup(QWidget* left);
  QGroupBox* buildLampsGroup(QWidget* left);
  QGroupBox* buildColoursGroup(QWidget* left);
  QGroupBox* buildInfoGroup(QWidget* left);
  QGroupBox* buildLevelsGroup(QWidget* left);
  QGroupBox* buildWorkingHoursGroup(QWidget* left);
  QGroupBox* buildOptionsGroup(QWidget* left);
  void buildRight(QWidget* right);
  QGroupBox* buildAddressesGroup(QWidget* right);
  QGroupBox* buildTestPatternsGroup(QWidget* right);
  QGroupBox* buildPrepareGroup(QWidget* right);
  QGroupBox* buildServiceGroup(QWidget* right);
  QGroupBox* buildUpgradeGroup(QWidget* right);
  void buildResolutionGroup(QGroupBox* upgrade);
  void buildVersionsGroups(QGroupBox* upgrade);
  void arrangeForRoom();

  void fitToContent();
  void wire();  // the steps below, in this order
  void wireBays();
  void wireTimers();
  void wireCommands();
  void wireSettings();
  void wireUploads();
  void wireService();
  void wireTestPatterns();
  void syncFromSettings();
  void PrepareShow();
  void AfterClose();
  void rebuildSelector(int select);
  [[nodiscard]] int selectedController() const;  // the selector's controller (1..3)
  [[nodiscard]] bool signatureMatches() const;
  void setNarrow();
  void setLampsGrey();
  void setLamp(int n, LampColour colour);
  void showSample(QFrame* sample, std::uint32_t colour);
  void markAddress(QLineEdit* edit, bool valid);
  void TestInit();
  // Runs a command unless a test or an upload is running.
  void command(const std::function<void()>& action);
  // Whether the program is ending: the displays show the clock and get nothing more from here.
  [[nodiscard]] bool ending() const { return ctx_.displays != nullptr && ctx_.displays->ending(); }

  // Handlers, named as the controls' events.
  void Receive_GetInfo(int nrLED);
  void sLEDMouseDown(int n);
  void eIPPeron(int n);
  void eIPChange();
  void eOldIPChange(int index);
  void eSygnaturaChange(const QString& text);
  void btnAdvancedClick();
  void btnWyjdzClick();
  void btnNapisyClick();
  void btnTloClick();
  void cbStartWindowsClick(bool checked);
  void btnUstawPoziomyJasnosciClick();
  void btnRestartClick();
  void btnSetDateTimeClick();
  void bUstawIPClick();
  void bNoweUstawieniaClick();
  // A command the link refused before sending anything, said through the context's sink.
  void refused(std::string_view command, const std::string& what) const;
  void btnPlikClick();
  void TimerTestPolaczeniaTimer();

  PrefsContext ctx_;
  std::unique_ptr<ConnectionTest> connection_;
  std::unique_ptr<TestPatterns> patterns_;
  std::unique_ptr<Face> face_;
  int busy_ = 0;
  std::uint32_t pen_ = 0x0000FF;
  std::uint32_t back_ = 0x000000;

  QTimer TimerTestPolaczenia{this};
  QTimer TimerTest{this};
  QWidget* left_ = nullptr;
  QWidget* right_ = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  std::array<QPushButton*, 12> sLED{};  // 1..11
  std::array<QLabel*, 12> lLED{};
  QCheckBox* cbAutomatTest = nullptr;
  QPushButton* btnNapisy = nullptr;
  QPushButton* btnTlo = nullptr;
  QFrame* sNapisy = nullptr;
  QFrame* sTlo = nullptr;
  QPlainTextEdit* mInfo = nullptr;
  QGroupBox* gbPoziomyJasnosci = nullptr;
  std::array<QComboBox*, 17> cPoziom{};  // 1..16
  std::array<QLabel*, 17> lPoziom{};
  QPushButton* btnUstawPoziomyJasnosci = nullptr;
  QCheckBox* cbNadzor = nullptr;
  QComboBox* cbON = nullptr;
  QComboBox* cbOFF = nullptr;
  QCheckBox* cbStartWindows = nullptr;
  QPushButton* btnWyjdz = nullptr;
  QPushButton* btnAdvanced = nullptr;

  std::array<QLineEdit*, 12> eIPn{};  // eIP1..eIP11
  QCheckBox* cbWszystkie = nullptr;
  QComboBox* cbJasnosc = nullptr;
  QComboBox* cbEffect = nullptr;
  QPushButton* bStart = nullptr;
  QPushButton* bStop = nullptr;
  QPushButton* btnPlik = nullptr;
  QLabel* Image1 = nullptr;
  QLineEdit* eIPOld = nullptr;
  QLineEdit* eIP = nullptr;
  QLineEdit* eHost = nullptr;
  QLineEdit* eMAC = nullptr;
  QPushButton* bUstawIP = nullptr;
  QComboBox* eOldIP_ = nullptr;
  QProgressBar* gErase_ = nullptr;
  QProgressBar* gProgram_ = nullptr;
  QProgressBar* gRead_ = nullptr;
  QPushButton* btnUpgrade = nullptr;
  QPushButton* btnUpgradeFlashSPI = nullptr;
  QPushButton* btnRestart = nullptr;
  QPushButton* btnSetDateTime = nullptr;
  QPushButton* bNoweUstawienia = nullptr;
  QGridLayout* upgradeBoxes_ = nullptr;
  QGroupBox* gbRes_ = nullptr;
  QGroupBox* gbFlash_ = nullptr;
  QGroupBox* gbFirmware_ = nullptr;
  QComboBox* cPixX = nullptr;
  QComboBox* cPixY = nullptr;
  QLineEdit* eWersjaFlash = nullptr;
  QLineEdit* ePodWersjaFlash = nullptr;
  QLineEdit* eWersjaFirmware = nullptr;
  QLineEdit* ePodwersjaFirmware = nullptr;
  QLineEdit* eSygnatura = nullptr;
  QPushButton* bPrepareFlash = nullptr;
  // Last: detached before anything the replies reach goes.
  Attachment observed_;
};

// The opener of the main window's "Preferencje": the displays paused (the main, announcement and
// send timers stand still), the preview colours into the samples, the window shown modally, then
// the pause released (the timers as they were, unless the program is ending) and the colours
// taken back.
struct PrefsOpener {
  std::uint32_t* LEDPen = nullptr;
  std::uint32_t* LEDBack = nullptr;
  std::function<void()> show;  // ShowModals, or a stand-in in tests
};
void OpenPreferences(TFormPrefs& form, const PrefsOpener& opener);

}  // namespace pelorin

#include "prefs/prefs_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

#include "link/datagrams.h"
#include "link/link_texts.h"
#include "platform/window_caption.h"
#include "platform/window_fonts.h"
#include "platform/window_keys.h"
#include "prefs/upgrade_gauges_qt.h"

namespace pelorin {
namespace {

const QString kTitle = QStringLiteral("Preferencje programu");

QString hex2(unsigned v) { return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper(); }

QColor toQColor(std::uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

std::uint32_t fromQColor(const QColor& c) {
  return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
         (static_cast<std::uint32_t>(c.blue()) << 16);
}

// A service access code counts only as 7 capital letters.
bool validServiceCode(const std::string& code) {
  if (code.size() != 7) return false;
  for (char c : code)
    if (c < 'A' || c > 'Z') return false;
  return true;
}

// A combo with the stored item index selected (none when it has no such item).
void selectStored(QComboBox* combo, std::uint32_t stored) {
  combo->setCurrentIndex(comboIndex(stored, combo->count()));
}

std::uint32_t storedIndex(int index) { return index < 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(index); }

// Counts one more running command for its whole length, also when it throws.
class BusyCount {
 public:
  explicit BusyCount(int& count) : count_(count) { ++count_; }
  ~BusyCount() { --count_; }
  BusyCount(const BusyCount&) = delete;
  BusyCount& operator=(const BusyCount&) = delete;

 private:
  int& count_;
};

}  // namespace

// ---- the window as the uploads see it ----

class TFormPrefs::Face final : public UpgradeView {
 public:
  explicit Face(TFormPrefs& form) : form_(form) {}

  [[nodiscard]] int selectedController() const override { return form_.selectedController(); }
  [[nodiscard]] std::string selectorText() const override {
    return form_.eOldIP_->currentText().toStdString();
  }
  [[nodiscard]] UploadGauges gauges() override {
    return progressBarGauges(form_.gErase_, form_.gProgram_, form_.gRead_);
  }
  void greyLamps() override { form_.setLampsGrey(); }
  void untickAutomaticTest() override { form_.cbAutomatTest->setChecked(false); }
  void startAutomaticTest() override { form_.TimerTestPolaczenia.start(); }
  [[nodiscard]] bool controllerAnswers(int nrLED) override {
    return form_.connection_->ControllerAnswers(nrLED);
  }
  void stopTestEffect() override { form_.patterns_->StopBeforeUpload(); }
  void resetTest() override { form_.TestInit(); }
  [[nodiscard]] bool signatureMatches() const override { return form_.signatureMatches(); }

  // While an upload runs the window is disabled and takes no command, and the main timer is
  // held; when it ends, however it ends, both come back, the main timer also while the window
  // stays open (the window's own pause keeps the hall images still until it closes).
  void unOrVisible(bool enabled) override {
    if (!enabled) {
      if (uploading_) return;
      uploading_ = true;
      ++form_.busy_;
      wasEnabled_ = form_.isEnabled();
      form_.setEnabled(false);
      if (form_.ctx_.displays != nullptr) mainTimer_ = form_.ctx_.displays->holdMainTimer();
      return;
    }
    if (!uploading_) {
      // An ending before the erase (a cancelled file dialog) switches the main timer on too.
      if (form_.ctx_.displays != nullptr) form_.ctx_.displays->holdMainTimer().reset();
      return;
    }
    uploading_ = false;
    mainTimer_.reset();
    form_.setEnabled(wasEnabled_);
    --form_.busy_;
  }

 private:
  TFormPrefs& form_;
  bool uploading_ = false;
  bool wasEnabled_ = true;
  DisplayPause mainTimer_;
};

UpgradeView& TFormPrefs::upgradeView() { return *face_; }

std::optional<std::uint8_t> fourthPart(const std::string& text) {
  std::vector<std::string_view> parts;
  const std::string_view all(text);
  for (std::size_t begin = 0; begin <= all.size();) {
    const std::size_t dot = std::min(all.find('.', begin), all.size());
    if (dot > begin) parts.push_back(all.substr(begin, dot - begin));
    begin = dot + 1;
  }
  if (parts.size() < 4) return std::nullopt;
  std::string_view number = parts[3];
  while (!number.empty() && number.front() == ' ') number.remove_prefix(1);
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (number.empty() || error != std::errc{} || end != number.data() + number.size()) return std::nullopt;
  return static_cast<std::uint8_t>(value & 0xFF);
}

std::optional<std::array<std::uint8_t, 4>> wholeAddress(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  std::array<std::uint8_t, 4> octets{};
  std::size_t part = 0, digits = 0;
  unsigned value = 0;
  for (std::size_t i = begin; i <= end; ++i) {
    if (i == end || text[i] == '.') {
      if (digits == 0 || part >= 4) return std::nullopt;
      octets[part++] = static_cast<std::uint8_t>(value);
      digits = 0;
      value = 0;
      continue;
    }
    if (text[i] < '0' || text[i] > '9' || ++digits > 3) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
    if (value > 255) return std::nullopt;
  }
  if (part != 4) return std::nullopt;
  return octets;
}

// ---- construction ----

TFormPrefs::TFormPrefs(PrefsContext context, QWidget* parent) : QDialog(parent), ctx_(std::move(context)) {
  setObjectName(QStringLiteral("FormPrefs"));
  setWindowTitle(kTitle);
  nameAfterCaption(this);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFont(windowFont(FontFace::Tahoma, 11));

  ConnectionTest::Hooks connectionHooks;
  connectionHooks.setLamp = [this](int n, LampColour c) { setLamp(n, c); };
  connectionHooks.setTestNumber = [this](int n) { patterns_->SetTestNumber(n); };
  connection_ = std::make_unique<ConnectionTest>(ctx_.link, ctx_.leds, ctx_.progress, ctx_.pump,
                                                 std::move(connectionHooks));

  TestPatterns::Hooks hooks;
  hooks.allDisplays = [this] { return cbWszystkie->isChecked(); };
  hooks.levelIndex = [this] { return cbJasnosc->currentIndex(); };
  hooks.startTimer = [this](int ms) { TimerTest.start(ms); };
  hooks.stopTimer = [this] { TimerTest.stop(); };
  hooks.timerActive = [this] { return TimerTest.isActive(); };
  hooks.setStartEnabled = [this](bool on) { bStart->setEnabled(on); };
  hooks.showLevel = [this](int index) {
    const QSignalBlocker block(cbJasnosc);
    cbJasnosc->setCurrentIndex(index);
  };
  hooks.drawText = [](HallScreen& screen, int x, int y) { drawTestText(screen, x, y); };
  hooks.random = [] { return static_cast<int>(QRandomGenerator::global()->bounded(SweepTextRows)); };
  hooks.message = [this](const std::string& text) { ctx_.messages.inform(kProgramTitle, text); };
  patterns_ = std::make_unique<TestPatterns>(ctx_.link, ctx_.leds, std::move(hooks));

  face_ = std::make_unique<Face>(*this);

  TimerTestPolaczenia.setObjectName(QStringLiteral("TimerTestPolaczenia"));
  TimerTestPolaczenia.setInterval(AutomaticTestIntervalMs);
  TimerTest.setObjectName(QStringLiteral("TimerTest"));
  TimerTest.setSingleShot(false);
  buildLayout();
  wire();
  enterPressesOnlyTheDefault(*this);  // the window has no default button
  syncFromSettings();
  setLampsGrey();
  setNarrow();
  observed_ = ctx_.link.AttachObserver(*this);
}

TFormPrefs::~TFormPrefs() {
  TimerTest.stop();
  TimerTestPolaczenia.stop();
  observed_.reset();  // no reply is shown in a window that is going
}

void TFormPrefs::wire() {
  wireBays();
  wireTimers();
  wireCommands();
  wireSettings();
  wireUploads();
  wireService();
  wireTestPatterns();
}

// The bays' lamps and addresses.
void TFormPrefs::wireBays() {
  for (int n = 1; n <= 11; ++n) {
    // A lamp acts as it goes down, and its test runs there and then. The progress window takes the
    // input while it shows, so the key or button that pressed the lamp may be let go over there
    // and the lamp would stay down, taking the next Escape for the end of its press: it comes up
    // at once.
    QPushButton* lamp = sLED[static_cast<std::size_t>(n)];
    connect(lamp, &QPushButton::pressed, this, [this, n, lamp] {
      lamp->setDown(false);
      sLEDMouseDown(n);
    });
    // The address counts once the edit ends (Enter or leaving the field), never half typed.
    connect(eIPn[static_cast<std::size_t>(n)], &QLineEdit::editingFinished, this, [this, n] { eIPPeron(n); });
  }
}

// The connection test's timer and the test pictures' timer.
void TFormPrefs::wireTimers() {
  connect(cbAutomatTest, &QCheckBox::toggled, this, [this](bool on) {
    if (on) {
      TimerTestPolaczenia.start();
    } else {
      TimerTestPolaczenia.stop();
    }
  });
  connect(&TimerTestPolaczenia, &QTimer::timeout, this, [this] { TimerTestPolaczeniaTimer(); });
  connect(&TimerTest, &QTimer::timeout, this, [this] {
    // The exit came while an effect ran (its waits let this tick in): the displays show the
    // clock from now on, no test picture goes after it.
    if (ending()) {
      TimerTest.stop();
      return;
    }
    patterns_->TimerTestTimer();
  });
}

// The window's own commands: texts, background, brightness levels, exit, the advanced part.
void TFormPrefs::wireCommands() {
  connect(btnNapisy, &QPushButton::clicked, this, [this] { command([this] { btnNapisyClick(); }); });
  connect(btnTlo, &QPushButton::clicked, this, [this] { command([this] { btnTloClick(); }); });
  connect(btnUstawPoziomyJasnosci, &QPushButton::clicked, this,
          [this] { command([this] { btnUstawPoziomyJasnosciClick(); }); });
  connect(btnWyjdz, &QPushButton::clicked, this, [this] { command([this] { btnWyjdzClick(); }); });
  connect(btnAdvanced, &QPushButton::clicked, this, [this] { command([this] { btnAdvancedClick(); }); });
}

// The fields that edit the settings record as they change.
void TFormPrefs::wireSettings() {
  connect(cbStartWindows, &QCheckBox::toggled, this, [this](bool on) { cbStartWindowsClick(on); });
  connect(cbNadzor, &QCheckBox::toggled, this, [this](bool on) { ctx_.settings.cbNadzor = on; });
  connect(cbON, &QComboBox::currentIndexChanged, this,
          [this](int i) { ctx_.settings.cbON = storedIndex(i); });
  connect(cbOFF, &QComboBox::currentIndexChanged, this,
          [this](int i) { ctx_.settings.cbOFF = storedIndex(i); });
  connect(cPixX, &QComboBox::currentIndexChanged, this,
          [this](int i) { ctx_.settings.cPixX = storedIndex(i); });
  connect(cPixY, &QComboBox::currentIndexChanged, this,
          [this](int i) { ctx_.settings.cPixY = storedIndex(i); });
  const auto keep = [this](QLineEdit* edit, std::string AppSettings::*field) {
    connect(edit, &QLineEdit::textChanged, this,
            [this, field](const QString& text) { ctx_.settings.*field = text.toStdString(); });
  };
  keep(eIPOld, &AppSettings::eIPOld);
  keep(eIP, &AppSettings::eIP);
  keep(eHost, &AppSettings::eHost);
  keep(eMAC, &AppSettings::eMAC);
  keep(eWersjaFlash, &AppSettings::eWersjaFlash);
  keep(eWersjaFirmware, &AppSettings::eWersjaFirmware);
  keep(ePodwersjaFirmware, &AppSettings::ePodwersjaFirmware);
  // The MAC follows the new address as it is typed.
  connect(eIP, &QLineEdit::textChanged, this, [this] { eIPChange(); });
  // Only the operator's pick moves the current host; the window's own selections do not.
  connect(eOldIP_, &QComboBox::activated, this,
          [this](int index) { command([this, index] { eOldIPChange(index); }); });
  connect(eSygnatura, &QLineEdit::textChanged, this, [this](const QString& t) { eSygnaturaChange(t); });
}

// The uploads to a controller: its upgrade, the SPI flash's upgrade, the flash's preparation.
void TFormPrefs::wireUploads() {
  // An upload's opening connection test, file dialogs and questions run the window's events
  // before its UploadScope begins: the window is busy from the click until the upload returns.
  const auto upload = [this](std::function<void()> PrefsContext::*seam) {
    command([this, seam] {
      if (!(ctx_.*seam)) return;
      const BusyCount count(busy_);
      (ctx_.*seam)();
    });
  };
  connect(btnUpgrade, &QPushButton::clicked, this, [upload] { upload(&PrefsContext::onUpgrade); });
  connect(btnUpgradeFlashSPI, &QPushButton::clicked, this,
          [upload] { upload(&PrefsContext::onUpgradeFlashSPI); });
  connect(bPrepareFlash, &QPushButton::clicked, this, [upload] { upload(&PrefsContext::onPrepareFlash); });
}

// The controller service: restart, date and time, new address, new settings.
void TFormPrefs::wireService() {
  connect(btnRestart, &QPushButton::clicked, this, [this] { command([this] { btnRestartClick(); }); });
  connect(btnSetDateTime, &QPushButton::clicked, this,
          [this] { command([this] { btnSetDateTimeClick(); }); });
  connect(bUstawIP, &QPushButton::clicked, this, [this] { command([this] { bUstawIPClick(); }); });
  connect(bNoweUstawienia, &QPushButton::clicked, this,
          [this] { command([this] { bNoweUstawieniaClick(); }); });
}

// The test pictures: start, stop, a picture file, the effect and its brightness.
void TFormPrefs::wireTestPatterns() {
  connect(bStart, &QPushButton::clicked, this, [this] { command([this] { patterns_->bStartClick(); }); });
  connect(bStop, &QPushButton::clicked, this, [this] { command([this] { patterns_->bStopClick(); }); });
  connect(btnPlik, &QPushButton::clicked, this, [this] { command([this] { btnPlikClick(); }); });
  connect(cbEffect, &QComboBox::currentIndexChanged, this, [this](int i) { patterns_->cbEffectChange(i); });
  connect(cbJasnosc, &QComboBox::currentIndexChanged, this, [this](int i) { patterns_->cbJasnoscChange(i); });
}

void TFormPrefs::syncFromSettings() {
  const AppSettings& s = ctx_.settings;
  const QSignalBlocker b1(cbNadzor), b2(cbON), b3(cbOFF), b4(cbStartWindows), b5(cPixX), b6(cPixY);
  cbNadzor->setChecked(s.cbNadzor);
  selectStored(cbON, s.cbON);
  selectStored(cbOFF, s.cbOFF);
  cbStartWindows->setChecked(s.cbStartWindows);
  selectStored(cPixX, s.cPixX);
  selectStored(cPixY, s.cPixY);
  const auto text = [](QLineEdit* e, const std::string& v) {
    const QSignalBlocker block(e);
    e->setText(QString::fromStdString(v));
  };
  text(eIPOld, s.eIPOld);
  text(eIP, s.eIP);
  text(eHost, s.eHost);
  text(eMAC, s.eMAC);
  text(eWersjaFlash, s.eWersjaFlash);
  text(eWersjaFirmware, s.eWersjaFirmware);
  text(ePodwersjaFirmware, s.ePodwersjaFirmware);
}

void TFormPrefs::command(const std::function<void()>& action) {
  if (busy()) return;
  action();
}

// ---- opening and closing ----

void TFormPrefs::ShowModals() {
  PrepareShow();
  exec();
  AfterClose();
}

void TFormPrefs::PrepareShow() {
  setNarrow();
  mInfo->clear();
  for (int n = 1; n <= 11; ++n) {
    QLineEdit* edit = eIPn[static_cast<std::size_t>(n)];
    const QSignalBlocker block(edit);
    edit->setText(QString::fromStdString(ctx_.leds.LEDS[static_cast<std::size_t>(n)].IPString.utf8()));
    markAddress(edit, true);
  }
  setLampsGrey();
  rebuildSelector(0);
  Memo1->clear();
  syncFromSettings();
  if (cbAutomatTest->isChecked()) {
    TimerTestPolaczenia.start();
  } else {
    TimerTestPolaczenia.stop();
  }
  if (ctx_.mainWindow != nullptr) {
    const QRect main = ctx_.mainWindow->frameGeometry();
    move(main.center() - QPoint(width() / 2, height() / 2));
  }
}

void TFormPrefs::AfterClose() {
  TimerTestPolaczenia.stop();
  if (ending()) {
    TimerTest.stop();
    return;
  }
  if (TimerTest.isActive()) patterns_->bStopClick();
  ctx_.link.SendConfigsToLED();
}

void TFormPrefs::closeEvent(QCloseEvent* event) {
  if (busy()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TFormPrefs::reject() {
  if (busy()) return;
  QDialog::reject();
}

void TFormPrefs::setNarrow() {
  right_->hide();
  fitToContent();
}

void TFormPrefs::fitToContent() {
  if (right_ == nullptr || layout() == nullptr) return;  // still being built
  // A group shown or hidden in a part counts now, not once the part's own layout request comes.
  for (QWidget* part : {left_, right_}) part->layout()->activate();
  // The width is the layout's; the height grows past the usual one when the content needs more
  // (the brightness table, a larger face).
  const int width = right_->isHidden() ? widthshort : widthWide;
  const int height = std::max(PrefsClientHeight, layout()->totalMinimumSize().height());
  if (size() != QSize(width, height)) setFixedSize(width, height);
}

bool TFormPrefs::event(QEvent* event) {
  const bool handled = QDialog::event(event);
  // A group shown or hidden, or a new face: the height follows.
  if (event->type() == QEvent::LayoutRequest) fitToContent();
  return handled;
}

void TFormPrefs::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::FontChange && gbPoziomyJasnosci != nullptr) {
    arrangeForRoom();
    fitToContent();
  }
}

void TFormPrefs::setLampsGrey() {
  for (int n = 1; n <= 11; ++n) setLamp(n, LampColour::Grey);
}

void TFormPrefs::setLamp(int n, LampColour colour) {
  if (n < 1 || n > 11) return;
  QPushButton* lamp = sLED[static_cast<std::size_t>(n)];
  const auto value = static_cast<std::uint32_t>(colour);
  lamp->setProperty("colour", value);
  lamp->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 1px solid #404040; "
                                     "border-radius: 5px; }")
                          .arg(toQColor(value).name()));
  lamp->repaint();
}

void TFormPrefs::rebuildSelector(int select) {
  const QSignalBlocker block(eOldIP_);
  eOldIP_->clear();
  const QStringList prefixes = {QStringLiteral("LED1 "), QStringLiteral("LED2 "), QStringLiteral("Zegar ")};
  for (int n = 1; n <= 3; ++n)
    eOldIP_->addItem(prefixes[n - 1] +
                     QString::fromStdString(ctx_.leds.LEDS[static_cast<std::size_t>(n)].IPString.utf8()));
  eOldIP_->setCurrentIndex(select);
}

int TFormPrefs::selectedController() const { return eOldIP_->currentIndex() + 1; }

// ---- handlers ----

void TFormPrefs::sLEDMouseDown(int n) {
  if (busy()) return;  // no nested test on the same flags
  mInfo->clear();
  gbPoziomyJasnosci->hide();
  fitToContent();
  (void)connection_->LampTest(n);
}

void TFormPrefs::TimerTestPolaczeniaTimer() {
  if (ending()) {
    TimerTestPolaczenia.stop();
    return;
  }
  // While a test or an upload runs the timer keeps ticking: the automatic test comes once the
  // window is free, instead of never.
  if (busy()) return;
  TimerTestPolaczenia.stop();
  (void)connection_->AutomaticTest();
  if (cbAutomatTest->isChecked()) TimerTestPolaczenia.start();
}

void TFormPrefs::markAddress(QLineEdit* edit, bool valid) {
  edit->setProperty("invalid", !valid);
  edit->setStyleSheet(valid ? QString() : QStringLiteral("QLineEdit { background-color: #FFC0C0; }"));
  edit->setToolTip(valid ? QString()
                         : QStringLiteral("Błędny adres IP: wpisz cztery liczby 0..255 oddzielone kropkami"));
}

void TFormPrefs::eIPPeron(int n) {
  if (n < 1 || n > 11) return;
  QLineEdit* edit = eIPn[static_cast<std::size_t>(n)];
  const std::string text = edit->text().trimmed().toStdString();
  const auto octets = wholeAddress(text);
  markAddress(edit, octets.has_value());
  if (!octets) return;  // the old address stays in use
  auto& led = ctx_.leds.LEDS[static_cast<std::size_t>(n)];
  led.IPString.setUtf8(text);
  led.IP = *octets;
  rebuildSelector(eOldIP_->currentIndex());
}

void TFormPrefs::eIPChange() {
  if (const auto last = fourthPart(eIP->text().toStdString()))
    eMAC->setText(QStringLiteral("00:1F:00:00:00:") + hex2(*last));
}

void TFormPrefs::eOldIPChange(int index) {
  if (index < 0 || index > 2) return;
  ctx_.link.SetCurrentHost(ctx_.leds.LEDS[static_cast<std::size_t>(index + 1)].IPString.utf8());
}

bool TFormPrefs::signatureMatches() const {
  const std::string& code = ctx_.settings.ServiceCode;
  return validServiceCode(code) && eSygnatura->text().toStdString() == code;
}

void TFormPrefs::eSygnaturaChange(const QString& text) {
  const std::string& code = ctx_.settings.ServiceCode;
  if (validServiceCode(code) && text.toStdString() == code) bPrepareFlash->show();
}

void TFormPrefs::btnAdvancedClick() {
  right_->show();
  fitToContent();
  if (ctx_.mainWindow != nullptr) move(ctx_.mainWindow->frameGeometry().left(), y());
}

void TFormPrefs::btnWyjdzClick() {
  gbPoziomyJasnosci->hide();
  setNarrow();
  accept();
}

void TFormPrefs::showSample(QFrame* sample, std::uint32_t colour) {
  QPalette p = sample->palette();
  p.setColor(QPalette::Window, toQColor(colour));
  sample->setPalette(p);
  sample->setProperty("colour", colour);
}

void TFormPrefs::setSampleColours(std::uint32_t pen, std::uint32_t back) {
  pen_ = pen;
  back_ = back;
  showSample(sNapisy, pen_);
  showSample(sTlo, back_);
}

void TFormPrefs::btnNapisyClick() {
  std::optional<std::uint32_t> chosen;
  if (ctx_.pickColour) {
    chosen = ctx_.pickColour();
  } else if (const QColor c = QColorDialog::getColor(Qt::white, this); c.isValid()) {
    chosen = fromQColor(c);
  }
  if (chosen) setSampleColours(*chosen, back_);
}

void TFormPrefs::btnTloClick() {
  std::optional<std::uint32_t> chosen;
  if (ctx_.pickColour) {
    chosen = ctx_.pickColour();
  } else if (const QColor c = QColorDialog::getColor(Qt::white, this); c.isValid()) {
    chosen = fromQColor(c);
  }
  if (chosen) setSampleColours(pen_, *chosen);
}

void TFormPrefs::cbStartWindowsClick(bool checked) {
  // The box shows whether the entry is there: an add or removal that failed puts it back.
  const bool there = ctx_.runOpenRegistry ? ctx_.runOpenRegistry(checked) : checked;
  ctx_.settings.cbStartWindows = there;
  if (there != checked) {
    const QSignalBlocker block(cbStartWindows);
    cbStartWindows->setChecked(there);
  }
}

void TFormPrefs::btnUstawPoziomyJasnosciClick() {
  const int n = ctx_.link.LED_Active_PWM();
  if (n < 1 || n > ReplyControllerMax) return;
  auto& levels = ctx_.leds.LEDS[static_cast<std::size_t>(n)].LightLevels;
  for (int k = 1; k <= LightLevelCount; ++k)
    levels[static_cast<std::size_t>(k - 1)] =
        static_cast<std::uint8_t>(std::max(0, cPoziom[static_cast<std::size_t>(k)]->currentIndex()) + 1);
  ctx_.link.SendPoziomyJasnosci(n);
}

void TFormPrefs::btnRestartClick() {
  // The reset goes to the controller the selector shows, not to wherever the last reply came from.
  const int n = selectedController();
  if (n < 1 || n > 3) return;
  ctx_.link.SendDatagram(ctx_.leds.LEDS[static_cast<std::size_t>(n)].IPString.bytes(), buildRESET());
}

void TFormPrefs::btnSetDateTimeClick() { ctx_.link.Send_DateTime(selectedController()); }

void TFormPrefs::refused(std::string_view command, const std::string& what) const {
  if (ctx_.reportFailure) {
    ctx_.reportFailure(command, what);
    return;
  }
  std::fprintf(stderr, "Błąd w kroku \"%.*s\": %s\n", static_cast<int>(command.size()), command.data(),
               what.c_str());
}

void TFormPrefs::bUstawIPClick() {
  cbAutomatTest->setChecked(false);
  const std::string address = eIP->text().toStdString();
  const SetIpOutcome sent =
      ctx_.link.SendNewAddress(address, eMAC->text().toStdString(), eHost->text().toStdU16String(),
                               [this] { return eIPOld->text().toStdString(); });
  // Too few parts send nothing without a word, as they always did; a part that is not a number
  // is a conversion error, said.
  if (sent == SetIpOutcome::NotANumber)
    refused("Ustaw nowy adres", "\"" + address +
                                    "\" (Nowe IP) nie jest adresem z czterech liczb całkowitych; nowy adres "
                                    "nie został wysłany.");
}

void TFormPrefs::bNoweUstawieniaClick() {
  const struct {
    const char* label;
    std::string text;
  } fields[] = {
      {"Wersja Flash SPI, Wersja", eWersjaFlash->text().toStdString()},
      {"Wersja Flash SPI, pod wersja", ePodWersjaFlash->text().toStdString()},
      {"Wersja Firmware, Wersja", eWersjaFirmware->text().toStdString()},
      {"Wersja Firmware, pod wersja", ePodwersjaFirmware->text().toStdString()},
      {"Rozdzielczość, Pix X", cPixX->currentText().toStdString()},
      {"Rozdzielczość, Pix Y", cPixY->currentText().toStdString()},
  };
  if (ctx_.link.SendSettings(selectedController(), {fields[0].text, fields[1].text, fields[2].text,
                                                    fields[3].text, fields[4].text, fields[5].text}))
    return;
  // Refused: the first field that is not a number is said. (A selector naming no controller
  // sends nothing, as the date and time button does.)
  for (const auto& f : fields) {
    if (decimalField(f.text)) continue;
    refused("Wpisz powyższe ustawienia", "\"" + f.text + "\" (" + f.label +
                                             ") nie jest liczbą całkowitą; ustawienia nie zostały wysłane.");
    return;
  }
}

void TFormPrefs::TestInit() {
  patterns_->TestInit();
  bStart->setText(QStringLiteral("START"));
  const QSignalBlocker block(cbEffect);
  cbEffect->setCurrentIndex(patterns_->Test.Typ);
}

void TFormPrefs::btnPlikClick() {
  if (!patterns_->TargetChosen()) return;
  FileDialogRequest request;
  request.title = "Otwórz";
  request.filter = "Pliki BMP (*.bmp)";
  request.defaultSuffix = "bmp";
  const auto path = ctx_.files.openFile(request);
  if (!path) return;
  const QImage picture(QString::fromStdString(*path));
  if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) {
    ctx_.messages.inform(kProgramTitle, "Nie można odczytać obrazu z pliku " + *path, MessageIcon::Warning);
    return;
  }
  Image1->setPixmap(QPixmap::fromImage(picture));
  patterns_->ShowPicture(picture.width(), picture.height(),
                         [&picture](int x, int y) { return qRed(picture.pixel(x, y)); });
}

void drawTestText(HallScreen& screen, int x, int y) {
  QImage bitmap(LEDBIGX, cLEDBIGY, QImage::Format_RGB888);
  bitmap.fill(Qt::black);
  {
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    QFont font = windowFont(FontFace::Tahoma, pointPixels(48), true);
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(x, y, 4 * LEDBIGX, 4 * cLEDBIGY), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("TEST"));
  }
  for (int px = 0; px < LEDBIGX; ++px)
    for (int py = 0; py < cLEDBIGY; ++py)
      screen[static_cast<std::size_t>(px)][static_cast<std::size_t>(py)] =
          static_cast<std::uint8_t>(qRed(bitmap.pixel(px, py)));
}

// ---- replies ----

void TFormPrefs::Receive_GetInfo(int nrLED) {
  const sLEDInfo& info = ctx_.link.LEDInfo();
  QStringList lines;
  for (const std::string& line : InfoLines(info)) lines << QString::fromStdString(line);
  mInfo->setPlainText(lines.join(QLatin1Char('\n')));

  // The link made controller n the current host (for the slots it has).
  {
    const QSignalBlocker block(eOldIP_);
    eOldIP_->setCurrentIndex(nrLED >= 1 && nrLED <= 3 ? nrLED - 1 : -1);
  }
  eIPOld->setText(QString::fromStdString(ctx_.link.CurrentHost()));
  eIP->setText(eIPOld->text());
  eMAC->setText(QString::fromStdString(InfoMacText(info)));
  eHost->setText(QString::fromStdString(InfoHostText(info)));
  cPixX->setCurrentIndex(info.LedX / 32 - 1 < cPixX->count() ? info.LedX / 32 - 1 : -1);
  cPixY->setCurrentIndex(cPixY->findText(QString::number(info.LedY)));
  eWersjaFlash->setText(QString::number(info.version));
  ePodWersjaFlash->setText(QString::number(info.subvers));
  eWersjaFirmware->setText(QString::number(info.firmware));
  ePodwersjaFirmware->setText(QString::number(info.subfirmware));
}

void TFormPrefs::levelsReceived(int number) {
  if (number < 1 || number > ReplyControllerMax) return;
  const auto& levels = ctx_.leds.LEDS[static_cast<std::size_t>(number)].LightLevels;
  gbPoziomyJasnosci->show();
  fitToContent();
  // Level l is the item "l"; the link takes no level outside 1..64, and one would select no item.
  for (int k = 1; k <= LightLevelCount; ++k) {
    QComboBox* combo = cPoziom[static_cast<std::size_t>(k)];
    const int level = levels[static_cast<std::size_t>(k - 1)];
    combo->setCurrentIndex(level >= 1 && level <= combo->count() ? level - 1 : -1);
  }
  gbPoziomyJasnosci->setTitle(QString::fromStdString(LevelsCaption(number)));
  gbPoziomyJasnosci->setAccessibleName(gbPoziomyJasnosci->title());
}

void TFormPrefs::lightReceived(int number) {
  if (number < 1 || number > ReplyControllerMax) return;
  mInfo->appendPlainText(
      QString::fromStdString(LightLine(ctx_.leds.LEDS[static_cast<std::size_t>(number)].Light)));
}

// ---- the opener ----

void OpenPreferences(TFormPrefs& form, const PrefsOpener& opener) {
  if (opener.LEDPen != nullptr && opener.LEDBack != nullptr)
    form.setSampleColours(*opener.LEDPen, *opener.LEDBack);
  // However the window ends, the pause goes with the opener.
  const DisplayPause pause = form.ctx_.displays != nullptr ? form.ctx_.displays->pause() : DisplayPause{};
  if (opener.show) {
    opener.show();
  } else {
    form.ShowModals();
  }
  if (opener.LEDPen != nullptr) *opener.LEDPen = form.penColour();
  if (opener.LEDBack != nullptr) *opener.LEDBack = form.backColour();
}

}  // namespace pelorin

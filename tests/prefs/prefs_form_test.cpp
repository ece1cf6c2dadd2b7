// The preferences window, with its display link on loopback and simulated controllers
// 1..3 on 127.0.0.91..93. The connection test's waits run on a fast sleeper.

#include "prefs/prefs_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/qt_handover.h"
#include "platform/temp_folder.h"
#include "sim_controller.h"
#include "support/fake_dialogs.h"
#include "support/loopback_link.h"
#include "support/test_application.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
constexpr std::array<const char*, 3> Addresses{"127.0.0.91", "127.0.0.92", "127.0.0.93"};

QApplication& app() { return test::testApplication(); }

std::string wordOf(const std::vector<std::uint8_t>& bytes) { return sim::leadingWord(bytes); }

class PrefsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    sims_ = test::startControllers(*leds_, Addresses, test::HallDisplays::FirstTwo);
    ASSERT_EQ(sims_.size(), 3u);
    link_ = std::make_unique<DisplayLink>(*leds_, handover_, clock_, pump(), test::loopbackLink(sims_));
    ASSERT_TRUE(test::startLinkWithReplies(*link_, sims_));
    link_->UDPC().SetHost(Addresses[0]);

    PrefsContext context{*link_, *leds_, settings_, progress_, messages_, files_, pump()};
    context.runOpenRegistry = [this](bool on) { registry_.push_back(on); };
    context.displays = &pauses_;
    context.pickColour = [this] {
      ++coloursAsked_;
      return colour_;
    };
    context.onUpgrade = [this] { upload_(); };
    context.onUpgradeFlashSPI = [this] { upload_(); };
    form_ = std::make_unique<TFormPrefs>(context);
  }
  void TearDown() override {
    form_.reset();
    handover_.shutDown();
    link_.reset();
  }

  EventPump pump() {
    return EventPump{[this] {
                       QCoreApplication::processEvents();
                       if (onPass_) onPass_();
                     },
                     [] { std::this_thread::sleep_for(100us); }};
  }

  template <typename W>
  W* child(const char* name) const {
    W* w = form_->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  std::vector<std::string> words(int n, std::size_t count) {
    auto& s = *sims_[static_cast<std::size_t>(n - 1)];
    EXPECT_TRUE(s.waitForCount(count, 3s)) << "controller " << n;
    std::vector<std::string> w;
    for (const auto& d : s.received()) w.push_back(wordOf(d.bytes));
    return w;
  }
  void settle() {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 40) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  void endEdit(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    emit edit->editingFinished();
  }

  ManualClock clock_{fromCivil(2016, 5, 12, 10, 0)};
  std::unique_ptr<LedBuffers> leds_ = std::make_unique<LedBuffers>();
  QtWindowThreadHandover handover_;
  std::vector<std::unique_ptr<sim::SimController>> sims_;
  std::unique_ptr<DisplayLink> link_;
  AppSettings settings_;
  testing::FakeProgressWindow progress_;
  testing::FakeMessageBoxes messages_;
  testing::FakeFileDialogs files_;
  testing::CountingPauses pauses_;
  std::vector<bool> registry_;
  std::optional<std::uint32_t> colour_;
  int coloursAsked_ = 0;
  std::function<void()> upload_ = [] {};  // what "Upgrade" and "Upgrade Flash SPI" do
  std::function<void()> onPass_;
  std::unique_ptr<TFormPrefs> form_;
};

TEST_F(PrefsWindow, ControlsCarryTheirNamesAndCaptions) {
  const std::vector<std::pair<const char*, const char*>> controls{
      {"sLED1", "Stanowisko 1"},
      {"sLED3", "Zegar"},
      {"btnWyjdz", "Wyjdź"},
      {"btnAdvanced", "Opcje serwisowe"},  // no caption: named after what it opens
      {"btnUpgrade", "Uaktualnij oprogramowanie"},
      {"btnUpgradeFlashSPI", "Uaktualnij pamięć danych graficznych"},
      {"btnRestart", "Przeładuj urządzenie"},
      {"bPrepareFlash", "Przygotowanie "},
      {"bStart", "START"},
      {"btnUstawPoziomyJasnosci", "Ustaw jasności"}};
  for (const auto& [name, caption] : controls) {
    SCOPED_TRACE(name);
    auto* b = child<QPushButton>(name);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->accessibleName(), QString::fromUtf8(caption));
  }
  EXPECT_TRUE(child<QPushButton>("btnAdvanced")->isFlat());
  EXPECT_EQ(child<QComboBox>("cbEffect")->currentText(), QStringLiteral("Zapal"));
  EXPECT_EQ(child<QComboBox>("cbJasnosc")->currentText(), QStringLiteral("12"));
  EXPECT_EQ(child<QComboBox>("cPixX")->currentText(), QStringLiteral("128"));
  EXPECT_EQ(child<QComboBox>("cPixY")->currentText(), QStringLiteral("128"));
  EXPECT_EQ(child<QComboBox>("cbON")->currentText(), QStringLiteral("5"));
  EXPECT_EQ(child<QComboBox>("cbOFF")->currentText(), QStringLiteral("23"));
  EXPECT_EQ(child<QLineEdit>("ePodWersjaFlash")->text(), QStringLiteral("0"));
  EXPECT_FALSE(child<QComboBox>("eOldIP")->isEditable());
  EXPECT_EQ(form_->gErase()->objectName(), QStringLiteral("gErase"));
  EXPECT_FALSE(child<QPushButton>("sLED4")->isVisibleTo(form_.get()));
  EXPECT_FALSE(child<QGroupBox>("gbPoziomyJasnosci")->isVisibleTo(form_.get()));
}

TEST_F(PrefsWindow, OpeningResetsLayoutLampsMemosAddressesAndSelector) {
  form_->btnAdvancedClick();
  ASSERT_EQ(form_->width(), widthWide);
  form_->Receive_GetInfo(3);  // fills mInfo, selects "Zegar"
  child<QPlainTextEdit>("Memo1")->setPlainText(QStringLiteral("x"));
  endEdit(child<QLineEdit>("eIP2"), QStringLiteral("bad"));
  link_->UDPC().SetHost(Addresses[2]);

  form_->PrepareShow();
  EXPECT_EQ(form_->width(), widthshort);
  for (int n = 1; n <= 11; ++n)
    EXPECT_EQ(form_->lampColour(n), static_cast<std::uint32_t>(LampColour::Grey)) << n;
  EXPECT_TRUE(child<QPlainTextEdit>("mInfo")->toPlainText().isEmpty());
  EXPECT_TRUE(child<QPlainTextEdit>("Memo1")->toPlainText().isEmpty());
  EXPECT_EQ(child<QLineEdit>("eIP2")->text(), QString::fromLatin1(Addresses[1]));
  EXPECT_FALSE(child<QLineEdit>("eIP2")->property("invalid").toBool());
  EXPECT_EQ(form_->eOldIP()->currentIndex(), 0);
  EXPECT_EQ(form_->eOldIP()->currentText(), QStringLiteral("LED1 127.0.0.91"));
  EXPECT_EQ(form_->eOldIP()->itemText(2), QStringLiteral("Zegar 127.0.0.93"));
  EXPECT_EQ(link_->UDPC().Host(), Addresses[2]);  // selecting item 0 moves no host
  EXPECT_FALSE(form_->timerTestPolaczenia().isActive());
}

struct AddressCase {
  const char* typed;
  bool taken;
  const char* stored;  // the address in use afterwards
  std::array<std::uint8_t, 4> octets;
};

// The window has no default button: ENTER in a text field presses none (the first push button
// is a lamp, whose test would overwrite the fields with the controller's answer). Nothing is
// sent, asked or opened, and the window stays open.
TEST_F(PrefsWindow, EnterInATextFieldPressesNoButton) {
  form_->PrepareShow();
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  form_->btnAdvancedClick();
  settle();
  std::vector<std::size_t> before;
  for (const auto& sim : sims_) before.push_back(sim->receivedCount());
  for (const char* name :
       {"eIP1", "eIP2", "eIP3", "eSygnatura", "eIPOld", "eIP", "eHost", "eMAC", "eWersjaFlash",
        "ePodWersjaFlash", "eWersjaFirmware", "ePodwersjaFirmware", "Memo1", "mInfo"}) {
    SCOPED_TRACE(name);
    auto* field = child<QWidget>(name);
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->isVisible());
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
    settle();
    EXPECT_TRUE(form_->isVisible());
    EXPECT_EQ(progress_.inits, 0);
    EXPECT_FALSE(form_->timerTest().isActive());
    for (std::size_t n = 0; n < sims_.size(); ++n) EXPECT_EQ(sims_[n]->receivedCount(), before[n]) << n + 1;
  }
  EXPECT_EQ(coloursAsked_, 0);
  EXPECT_TRUE(files_.requests.empty());
  EXPECT_TRUE(messages_.shown.empty());
  for (int n = 1; n <= 11; ++n)
    EXPECT_EQ(form_->lampColour(n), static_cast<std::uint32_t>(LampColour::Grey)) << n;
}

TEST_F(PrefsWindow, AnAddressCountsOnlyWhenItsEditEndsAsAWholeValidAddress) {
  const std::vector<AddressCase> cases{
      {"127.0.0.95", true, "127.0.0.95", {127, 0, 0, 95}},
      {" 127.0.0.96 ", true, "127.0.0.96", {127, 0, 0, 96}},
      {"10.1.2", false, "127.0.0.96", {127, 0, 0, 96}},
      {"10..1.2.3", false, "127.0.0.96", {127, 0, 0, 96}},
      {"10.1.2.300", false, "127.0.0.96", {127, 0, 0, 96}},
      {"10.1.2.3.4", false, "127.0.0.96", {127, 0, 0, 96}},
      {"10.1.x.3", false, "127.0.0.96", {127, 0, 0, 96}},
      {"0.0.0.0", true, "0.0.0.0", {0, 0, 0, 0}},
  };
  form_->PrepareShow();
  form_->eOldIP()->setCurrentIndex(1);
  auto* edit = child<QLineEdit>("eIP2");
  // Typing alone changes nothing.
  edit->setText(QStringLiteral("127.0.0.99"));
  EXPECT_EQ(leds_->LEDS[2].IPString.utf8(), Addresses[1]);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    endEdit(edit, QString::fromLatin1(c.typed));
    EXPECT_EQ(edit->property("invalid").toBool(), !c.taken);
    EXPECT_EQ(leds_->LEDS[2].IPString.utf8(), c.stored);
    EXPECT_EQ(leds_->LEDS[2].IP, c.octets);
    EXPECT_EQ(form_->eOldIP()->currentIndex(), 1);  // the choice is kept
    EXPECT_EQ(form_->eOldIP()->itemText(1), QStringLiteral("LED2 ") + QString::fromLatin1(c.stored));
  }
}

TEST_F(PrefsWindow, NewAddressGivesTheMacOfItsFourthPartAsItIsTyped) {
  // Each text as the field holds it after one change, in this order: no edit has to end, and
  // the address need not be valid as a whole.
  const std::vector<std::pair<const char*, const char*>> cases{
      {"10.0.0.10", "00:1F:00:00:00:0A"},
      {"10.0.0.1", "00:1F:00:00:00:01"},
      {"10.0.0.12", "00:1F:00:00:00:0C"},
      {"10.0.0.255", "00:1F:00:00:00:FF"},
      {"10.0.0", "00:1F:00:00:00:FF"},     // three parts: the MAC stays
      {"10..0.0.7", "00:1F:00:00:00:07"},  // two dots count as one
      {"10.0.0.", "00:1F:00:00:00:07"},
      {"1.2.3.4.5", "00:1F:00:00:00:04"},   // five parts: the fourth counts
      {"10.0.0.300", "00:1F:00:00:00:2C"},  // kept as a byte
      {"10.0.0.25x", "00:1F:00:00:00:2C"},  // not a number: the MAC stays
      {"a.b.c.d", "00:1F:00:00:00:2C"},
      {"", "00:1F:00:00:00:2C"},
  };
  auto* edit = child<QLineEdit>("eIP");
  for (const auto& [typed, mac] : cases) {
    SCOPED_TRACE(typed);
    edit->setText(QString::fromLatin1(typed));
    EXPECT_EQ(child<QLineEdit>("eMAC")->text(), QString::fromLatin1(mac));
  }
  endEdit(edit, QStringLiteral("10.0.0.25x"));
  EXPECT_EQ(settings_.eIP, "10.0.0.25x");  // the field's text is what is stored at exit
  EXPECT_EQ(settings_.eMAC, "00:1F:00:00:00:2C");
}

TEST_F(PrefsWindow, ServiceCodeShowsThePreparationButtonOnlyWhenTypedExactlyAndKeepsItShown) {
  struct Case {
    const char* code;
    std::vector<const char*> typed;
    bool shown;
  };
  const std::vector<Case> cases{
      {"ABCDEFG", {"ABCDEFg"}, false},  {"ABCDEFG", {"ABCDEF", "ABCDEFG", ""}, true},
      {"ABCDEFG", {" ABCDEFG"}, false}, {"", {"x", ""}, false},
      {"abcdefg", {"abcdefg"}, false},  // not a valid code: never matches
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    settings_.ServiceCode = c.code;
    TearDown();
    SetUp();
    settings_.ServiceCode = c.code;
    for (const char* t : c.typed) child<QLineEdit>("eSygnatura")->setText(QString::fromLatin1(t));
    EXPECT_EQ(!child<QPushButton>("bPrepareFlash")->isHidden(), c.shown);
  }
}

TEST_F(PrefsWindow, LampClickShowsTheControllersAnswersAndMakesItTheTestTarget) {
  form_->PrepareShow();
  child<QPushButton>("sLED2")->pressed();
  EXPECT_EQ(form_->lampColour(2), static_cast<std::uint32_t>(LampColour::Green));
  EXPECT_EQ(form_->testPatterns().Test.nr, 2);
  QElapsedTimer t;
  t.start();
  auto* info = child<QPlainTextEdit>("mInfo");
  while (t.elapsed() < 3000 && !info->toPlainText().contains(QStringLiteral("Poziom jasności")))
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const QStringList lines = info->toPlainText().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 9);
  EXPECT_EQ(lines[0], QStringLiteral("IP: 127.0.0.92"));
  EXPECT_EQ(lines[1], QStringLiteral("MAC: 02:00:5E:10:00:01"));
  EXPECT_EQ(lines[2], QStringLiteral("HOST: SIMLED"));
  EXPECT_EQ(lines[3], QStringLiteral("FLash v 2.01"));
  EXPECT_EQ(lines[5], QStringLiteral("Rozdzielczość: 128x128"));
  EXPECT_EQ(lines[8], QStringLiteral("Poziom jasności: 8"));
  EXPECT_EQ(form_->eOldIP()->currentIndex(), 1);
  EXPECT_EQ(link_->UDPC().Host(), Addresses[1]);
  EXPECT_EQ(child<QLineEdit>("eIPOld")->text(), QString::fromLatin1(Addresses[1]));
  EXPECT_EQ(child<QLineEdit>("eMAC")->text(), QStringLiteral("02:00:5E:10:00:01"));
  EXPECT_EQ(child<QLineEdit>("eHost")->text(), QStringLiteral("SIMLED"));
  EXPECT_EQ(child<QLineEdit>("ePodwersjaFirmware")->text(), QStringLiteral("7"));
  auto* levels = child<QGroupBox>("gbPoziomyJasnosci");
  EXPECT_TRUE(levels->isVisibleTo(form_.get()));
  EXPECT_EQ(levels->title(), QStringLiteral("Poziomy jasności swiecenia na Stanowisku 2"));
  EXPECT_EQ(child<QComboBox>("cPoziom16")->currentText(), QStringLiteral("16"));
  EXPECT_EQ(settings_.eHost, "SIMLED");
}

TEST_F(PrefsWindow, WhileATestRunsTheWindowTakesNoOtherCommandAndDoesNotClose) {
  sims_[0]->setFault({sim::Fault::Drop});
  form_->show();
  int passes = 0;
  onPass_ = [&] {
    if (++passes != 10) return;
    child<QPushButton>("sLED2")->pressed();  // no nested test
    child<QPushButton>("btnRestart")->click();
    form_->close();
  };
  child<QPushButton>("sLED1")->pressed();
  onPass_ = nullptr;
  EXPECT_EQ(form_->lampColour(1), static_cast<std::uint32_t>(LampColour::Red));
  EXPECT_EQ(form_->lampColour(2), static_cast<std::uint32_t>(LampColour::Grey));
  EXPECT_TRUE(form_->isVisible());
  settle();
  EXPECT_EQ(words(1, 3), (std::vector<std::string>(3, "CONNECT")));
  EXPECT_EQ(sims_[1]->receivedCount(), 0u);
  form_->close();
  EXPECT_FALSE(form_->isVisible());
}

TEST_F(PrefsWindow, WhileAnUploadRunsItsOpeningTestTheWindowTakesNoOtherCommand) {
  // The upload's own connection test waits with the window's events running, before the upload
  // disables the window.
  sims_[0]->setFault({sim::Fault::Drop});
  form_->show();
  int uploads = 0;
  const auto upload = [&] {
    ++uploads;
    EXPECT_FALSE(form_->LedConnect(1, 1));
  };
  upload_ = upload;
  int passes = 0;
  onPass_ = [&] {
    if (++passes != 10) return;
    child<QPushButton>("sLED2")->pressed();  // no lamp test on the same flags
    child<QPushButton>("btnUpgrade")->click();
    child<QPushButton>("btnUpgradeFlashSPI")->click();
    child<QPushButton>("btnRestart")->click();
    form_->close();
  };
  child<QPushButton>("btnUpgrade")->click();
  onPass_ = nullptr;
  EXPECT_EQ(uploads, 1);
  EXPECT_TRUE(form_->isVisible());
  EXPECT_FALSE(form_->busy());
  EXPECT_EQ(form_->lampColour(2), static_cast<std::uint32_t>(LampColour::Grey));
  settle();
  EXPECT_EQ(words(1, 1), (std::vector<std::string>{"CONNECT"}));
  EXPECT_EQ(sims_[1]->receivedCount(), 0u);
  form_->close();
  EXPECT_FALSE(form_->isVisible());
}

TEST_F(PrefsWindow, UploadScopeDisablesTheWindowAndHoldsAPauseBesideTheWindowsOwn) {
  form_->show();
  const DisplayPause windowsOwn = form_->pauseDisplays();
  {
    const TFormPrefs::UploadScope scope(*form_);
    EXPECT_FALSE(form_->isEnabled());
    EXPECT_EQ(pauses_.held, 2);
    EXPECT_TRUE(form_->busy());
    form_->close();
    EXPECT_TRUE(form_->isVisible());
  }
  EXPECT_TRUE(form_->isEnabled());
  EXPECT_EQ(pauses_.held, 1);
  EXPECT_FALSE(form_->busy());
  // Also when the upload ends with an exception.
  try {
    const TFormPrefs::UploadScope scope(*form_);
    throw std::runtime_error("send failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(form_->isEnabled());
  EXPECT_EQ(pauses_.held, 1);
  EXPECT_EQ(pauses_.taken, 3);
}

TEST_F(PrefsWindow, RestartGoesToTheControllerTheSelectorShows) {
  form_->PrepareShow();
  form_->eOldIP()->setCurrentIndex(2);
  link_->UDPC().SetHost(Addresses[0]);  // a reply from controller 1 moved the current host
  child<QPushButton>("btnRestart")->click();
  EXPECT_EQ(words(3, 1), (std::vector<std::string>{"RESET"}));
  settle();
  EXPECT_EQ(sims_[0]->receivedCount(), 0u);
}

TEST_F(PrefsWindow, PickingASelectorEntryMakesItsControllerTheCurrentHost) {
  form_->PrepareShow();
  form_->eOldIP()->activated(2);
  EXPECT_EQ(link_->UDPC().Host(), Addresses[2]);
  EXPECT_EQ(form_->selectedController(), 1);  // activated alone does not move the index
}

TEST_F(PrefsWindow, ClosingStopsARunningEffectAndPushesUnlessTheProgramIsEnding) {
  // The exit last: it is final.
  for (bool ending : {false, true}) {
    SCOPED_TRACE(ending);
    for (auto& s : sims_) s->clearReceived();
    std::uint32_t pen = 0x0000FF, back = 0;
    colour_ = 0x00FF00;
    PrefsOpener opener;
    opener.LEDPen = &pen;
    opener.LEDBack = &back;
    opener.show = [&] {
      EXPECT_EQ(pauses_.held, 1);
      EXPECT_EQ(form_->penColour(), 0x0000FFu);
      form_->PrepareShow();
      form_->testPatterns().SetTestNumber(1);
      form_->findChild<QComboBox*>(QStringLiteral("cbEffect"))->setCurrentIndex(effect::Scroll_TEST);
      child<QPushButton>("bStart")->click();
      child<QPushButton>("btnNapisy")->click();
      if (ending) {
        // The exit comes while the effect runs; its ticks meanwhile send nothing more.
        settle();
        pauses_.end();
        settle();
        for (auto& s : sims_) s->clearReceived();
        settle();
        settle();
      }
      form_->AfterClose();
    };
    OpenPreferences(*form_, opener);
    EXPECT_EQ(pauses_.held, 0);
    EXPECT_EQ(pen, 0x00FF00u);
    EXPECT_EQ(back, 0u);
    EXPECT_FALSE(form_->timerTest().isActive());
    if (ending) {
      settle();
      for (const auto& s : sims_) EXPECT_EQ(s->receivedCount(), 0u);
      continue;
    }
    // The level, the dark picture and two pushes (the Stop's and the window's own).
    const auto got = words(1, 1 + 1 + 12);
    EXPECT_EQ(got[0], "SPWMTAB");
    EXPECT_EQ(got[1], "SCREEN");
    EXPECT_EQ(std::count(got.begin(), got.end(), "SHOWNOP"), 4);
    EXPECT_EQ(words(2, 12).size(), 12u);
  }
}

TEST_F(PrefsWindow, PictureFromFileIsSampledAndSentAndAnUnreadableOneIsNot) {
  const test::TempFolder folder;
  QImage picture(256, 96, QImage::Format_RGB32);
  picture.fill(Qt::black);
  for (int x = 0; x < 16; x += 2) picture.setPixel(x, 0, qRgb(255, 0, 0));  // columns 0..7 of row 0
  const std::string good = (folder.path() / "test.bmp").string();
  ASSERT_TRUE(picture.save(QString::fromStdString(good), "BMP"));
  const std::string bad = (folder.path() / "bad.bmp").string();
  { std::ofstream(bad) << "not a picture"; }

  form_->testPatterns().SetTestNumber(1);
  files_.paths = {bad, good};
  form_->btnPlikClick();
  ASSERT_EQ(messages_.shown.size(), 1u);
  settle();
  EXPECT_EQ(sims_[0]->receivedCount(), 0u);
  form_->btnPlikClick();
  EXPECT_EQ(files_.requests.back().filter, "Pliki BMP (*.bmp)");
  ASSERT_TRUE(sims_[0]->waitForCount(1, 3s));
  const auto d = sims_[0]->received()[0].bytes;
  EXPECT_EQ(wordOf(d), "SCREEN");
  EXPECT_EQ(d[10], 0xFF);
  EXPECT_EQ(d[11], 0x00);
  EXPECT_EQ(d[26], 0x00);  // row 1 dark
}

TEST_F(PrefsWindow, StartWithSessionFollowsTheBoxAndWorkingHoursReachTheSettings) {
  child<QCheckBox>("cbStartWindows")->setChecked(false);
  child<QCheckBox>("cbStartWindows")->setChecked(true);
  EXPECT_EQ(registry_, (std::vector<bool>{false, true}));
  child<QCheckBox>("cbNadzor")->setChecked(true);
  child<QComboBox>("cbON")->setCurrentIndex(7);
  EXPECT_TRUE(settings_.cbNadzor);
  EXPECT_EQ(settings_.cbON, 7u);
}

TEST_F(PrefsWindow, ServiceButtonsSendToTheControllerTheSelectorShows) {
  form_->PrepareShow();
  form_->eOldIP()->setCurrentIndex(2);
  child<QComboBox>("cPixY")->setCurrentIndex(2);  // "48"
  child<QPushButton>("btnSetDateTime")->click();
  child<QPushButton>("bNoweUstawienia")->click();
  ASSERT_TRUE(sims_[2]->waitForCount(2, 3s));
  const auto got = sims_[2]->received();
  EXPECT_EQ(wordOf(got[0].bytes), "SDTI");
  ASSERT_EQ(got[1].bytes.size(), 14u);
  EXPECT_EQ(wordOf(got[1].bytes), "SETUST");
  EXPECT_EQ(got[1].bytes[11], 0x80);  // width 128
  EXPECT_EQ(got[1].bytes[12], 0x30);  // height 48
  // The new address goes to the address in "Stare IP:", then its restart.
  child<QLineEdit>("eIPOld")->setText(QString::fromLatin1(Addresses[1]));
  child<QLineEdit>("eIP")->setText(QStringLiteral("10.1.2.3"));
  child<QPushButton>("bUstawIP")->click();
  EXPECT_EQ(words(2, 2), (std::vector<std::string>{"SETIP", "RESET"}));
}

TEST_F(PrefsWindow, LevelsShownByAReplyAreSentBackAsSet) {
  child<QPushButton>("sLED1")->pressed();
  QElapsedTimer t;
  t.start();
  auto* group = child<QGroupBox>("gbPoziomyJasnosci");
  while (t.elapsed() < 3000 && group->isHidden()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_FALSE(group->isHidden());
  child<QComboBox>("cPoziom1")->setCurrentIndex(39);  // "40"
  ASSERT_TRUE(sims_[0]->waitForCount(4, 3s));         // CONNECT and the three requests
  const std::size_t before = 4;
  child<QPushButton>("btnUstawPoziomyJasnosci")->click();
  ASSERT_TRUE(sims_[0]->waitForCount(before + 1, 3s));
  const auto d = sims_[0]->received()[before].bytes;
  EXPECT_EQ(wordOf(d), "SPWMTAB");
  EXPECT_EQ(d[10], 40);
  EXPECT_EQ(d[11], 2);
  EXPECT_EQ(leds_->LEDS[1].LightLevels[0], 40);
  // The window grows taller for the table rather than squeezing it, and keeps its width.
  form_->show();
  settle();
  EXPECT_EQ(form_->width(), widthshort);
  EXPECT_GT(form_->height(), PrefsClientHeight);
  EXPECT_GE(group->height(), group->minimumSizeHint().height());
  EXPECT_GE(child<QComboBox>("cPoziom16")->height(),
            child<QComboBox>("cPoziom16")->minimumSizeHint().height());
  // "Wyjdź" hides the group and closes.
  child<QPushButton>("btnWyjdz")->click();
  EXPECT_TRUE(group->isHidden());
  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(form_->size(), QSize(widthshort, PrefsClientHeight));
}

// A controller's table with levels no item shows, and the largest light level it can report.
TEST_F(PrefsWindow, RepliesOutsideTheUsualRangeAreShownAsTheyStand) {
  LightTable table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(i + 1);
  table[0] = 0, table[1] = 65, table[15] = 64;
  const auto levels = buildLevelsReply(2, table);
  link_->HandleUdpData(levels, Addresses[1], "6100");
  auto* group = child<QGroupBox>("gbPoziomyJasnosci");
  EXPECT_TRUE(group->isVisibleTo(form_.get()));
  EXPECT_EQ(group->title(), QStringLiteral("Poziomy jasności swiecenia na Stanowisku 2"));
  EXPECT_EQ(child<QComboBox>("cPoziom1")->currentIndex(), -1);
  EXPECT_EQ(child<QComboBox>("cPoziom2")->currentIndex(), -1);
  EXPECT_EQ(child<QComboBox>("cPoziom3")->currentText(), QStringLiteral("3"));
  EXPECT_EQ(child<QComboBox>("cPoziom16")->currentText(), QStringLiteral("64"));
  EXPECT_EQ(link_->LED_Active_PWM(), 2);

  const auto light = buildLightReply(2, INT32_MAX, 0);
  link_->HandleUdpData(light, Addresses[1], "6100");
  EXPECT_EQ(child<QPlainTextEdit>("mInfo")->toPlainText().split(QLatin1Char('\n')).last(),
            QStringLiteral("Poziom jasności: 2147483648"));
}

TEST_F(PrefsWindow, AutomaticTestRunsOnceThenStaysOff) {
  form_->StartAutomaticTest();
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 3000 && form_->lampColour(1) != static_cast<std::uint32_t>(LampColour::Green))
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(form_->lampColour(1), static_cast<std::uint32_t>(LampColour::Green));
  EXPECT_FALSE(form_->timerTestPolaczenia().isActive());
  EXPECT_EQ(form_->connectionTest().TestPolaczeniaCounter(), 2);
}

TEST_F(PrefsWindow, AutomaticTestDueDuringALampTestRunsAfterIt) {
  sims_[1]->setFault({sim::Fault::Drop});  // the lamp test of controller 2 lasts three attempts
  form_->show();
  bool started = false;
  onPass_ = [&] {
    if (started) return;
    started = true;
    form_->StartAutomaticTest();
  };
  child<QPushButton>("sLED2")->pressed();
  onPass_ = nullptr;
  ASSERT_EQ(form_->lampColour(2), static_cast<std::uint32_t>(LampColour::Red));
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 3000 && form_->lampColour(1) != static_cast<std::uint32_t>(LampColour::Green))
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(form_->lampColour(1), static_cast<std::uint32_t>(LampColour::Green));
  EXPECT_FALSE(form_->timerTestPolaczenia().isActive());
  EXPECT_EQ(form_->connectionTest().TestPolaczeniaCounter(), 2);
}

TEST_F(PrefsWindow, TestTextIsDrawnWhiteOnBlackWithoutAntialiasing) {
  auto& t = form_->testPatterns();
  for (int y : {0, 40}) {
    SCOPED_TRACE(y);
    t.DrawTest(0, y);
    const auto& screen = leds_->LEDBig[TestSlot].screen;
    int lit = 0, top = cLEDBIGY;
    for (int px = 0; px < LEDBIGX; ++px)
      for (int py = 0; py < cLEDBIGY; ++py) {
        const auto v = screen[px][py];
        ASSERT_TRUE(v == 0 || v == 255) << px << "," << py << " " << int(v);
        if (v != 0) {
          ++lit;
          top = std::min(top, py);
        }
      }
    EXPECT_GT(lit, 500);  // 64-pixel bold capitals
    EXPECT_GE(top, y);    // nothing above the text's top
    EXPECT_LT(top, y + 24);
  }
  t.DrawTest(0, 128);  // below the picture: dark
  for (const auto& column : leds_->LEDBig[TestSlot].screen)
    for (auto v : column) ASSERT_EQ(v, 0);
}

}  // namespace
}  // namespace pelorin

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
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/qt_handover.h"
#include "sim_controller.h"
#include "support/fake_dialogs.h"
#include "support/loopback_link.h"
#include "support/sim_marker.h"
#include "support/temp_folder.h"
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
    context.runOpenRegistry = [this](bool on) {
      registry_.push_back(on);
      return on != registryRefuses_;
    };
    context.displays = &pauses_;
    context.pickColour = [this] {
      ++coloursAsked_;
      return colour_;
    };
    context.reportFailure = [this](std::string_view step, std::string_view what) {
      failures_.push_back(std::string(step) + ": " + std::string(what));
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

  // A pass lasts a millisecond, as the program's: a lamp's answer has the second of an attempt's
  // thousand passes to come however busy the machine is.
  EventPump pump() {
    return EventPump{[this] {
                       QCoreApplication::processEvents();
                       if (onPass_) onPass_();
                     },
                     [] { std::this_thread::sleep_for(1ms); }};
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
    for (const auto& d : test::receivedButMarkers(s)) w.push_back(wordOf(d.bytes));
    return w;
  }
  // What controller s received, but the marker sent through the link's socket after everything
  // the link sent so far, once that marker arrived: nothing the link sent before it is missing.
  std::size_t receivedSoFar(const sim::SimController& s) {
    EXPECT_TRUE(test::markerThroughLink(*link_, s)) << s.address();
    return test::receivedButMarkers(s).size();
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
  // A lamp's colour as drawn.
  std::uint32_t lamp(int n) const {
    return child<QPushButton>(QStringLiteral("sLED%1").arg(n).toLatin1().constData())
        ->property("colour")
        .toUInt();
  }
  static constexpr std::uint32_t colour(LampColour c) { return static_cast<std::uint32_t>(c); }
  QComboBox* selector() const { return child<QComboBox>("eOldIP"); }
  QTimer* timer(const char* name) const { return child<QTimer>(name); }
  // Opens the window as the main window does and runs `inside` while it shows; then closes it
  // (its closing push goes to controllers 1 and 2).
  void whileOpen(const std::function<void()>& inside) {
    bool ran = false;
    QTimer::singleShot(0, form_.get(), [&] {
      inside();
      ran = true;
      form_->close();
    });
    form_->ShowModals();
    EXPECT_TRUE(ran);
  }
  // A lamp test of controller n answered, its requests heard: the display tests' target is n.
  void chooseTarget(int n) {
    child<QPushButton>(QStringLiteral("sLED%1").arg(n).toLatin1().constData())->pressed();
    ASSERT_EQ(lamp(n), colour(LampColour::Green));
    ASSERT_TRUE(sims_[static_cast<std::size_t>(n - 1)]->waitForCount(4, 3s));
    for (auto& sim : sims_) sim->clearReceived();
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
  bool registryRefuses_ = false;  // the entry cannot be added or removed
  std::optional<std::uint32_t> colour_;
  int coloursAsked_ = 0;
  std::function<void()> upload_ = [] {};  // what "Upgrade" and "Upgrade Flash SPI" do
  std::function<void()> onPass_;
  std::vector<std::string> failures_;  // what the window said through its sink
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
    EXPECT_EQ(b->accessibleName(), QString::fromUtf8(caption).trimmed());  // heard without a caption's blank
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
  EXPECT_NE(child<QProgressBar>("gErase"), nullptr);
  EXPECT_FALSE(child<QPushButton>("sLED4")->isVisibleTo(form_.get()));
  EXPECT_FALSE(child<QGroupBox>("gbPoziomyJasnosci")->isVisibleTo(form_.get()));
}

TEST_F(PrefsWindow, OpeningResetsLayoutLampsMemosAddressesAndSelector) {
  child<QPushButton>("btnAdvanced")->click();
  ASSERT_EQ(form_->width(), widthWide);
  form_->infoReceived(3);  // fills mInfo, selects "Zegar"
  child<QPlainTextEdit>("Memo1")->setPlainText(QStringLiteral("x"));
  endEdit(child<QLineEdit>("eIP2"), QStringLiteral("bad"));
  link_->UDPC().SetHost(Addresses[2]);

  whileOpen([&] {
    EXPECT_EQ(form_->width(), widthshort);
    for (int n = 1; n <= 11; ++n) EXPECT_EQ(lamp(n), colour(LampColour::Grey)) << n;
    EXPECT_TRUE(child<QPlainTextEdit>("mInfo")->toPlainText().isEmpty());
    EXPECT_TRUE(child<QPlainTextEdit>("Memo1")->toPlainText().isEmpty());
    EXPECT_EQ(child<QLineEdit>("eIP2")->text(), QString::fromLatin1(Addresses[1]));
    EXPECT_FALSE(child<QLineEdit>("eIP2")->property("invalid").toBool());
    EXPECT_EQ(selector()->currentIndex(), 0);
    EXPECT_EQ(selector()->currentText(), QStringLiteral("LED1 127.0.0.91"));
    EXPECT_EQ(selector()->itemText(2), QStringLiteral("Zegar 127.0.0.93"));
    EXPECT_EQ(link_->UDPC().Host(), Addresses[2]);  // selecting item 0 moves no host
    EXPECT_FALSE(timer("TimerTestPolaczenia")->isActive());
  });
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
  whileOpen([&] {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    child<QPushButton>("btnAdvanced")->click();
    settle();
    std::vector<std::size_t> before;
    for (const auto& sim : sims_) before.push_back(receivedSoFar(*sim));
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
      EXPECT_FALSE(timer("TimerTest")->isActive());
      for (std::size_t n = 0; n < sims_.size(); ++n) EXPECT_EQ(receivedSoFar(*sims_[n]), before[n]) << n + 1;
    }
    EXPECT_EQ(coloursAsked_, 0);
    EXPECT_TRUE(files_.requests.empty());
    EXPECT_TRUE(messages_.shown.empty());
    for (int n = 1; n <= 11; ++n) EXPECT_EQ(lamp(n), colour(LampColour::Grey)) << n;
  });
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
  whileOpen([&] {
    selector()->setCurrentIndex(1);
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
      EXPECT_EQ(selector()->currentIndex(), 1);  // the choice is kept
      EXPECT_EQ(selector()->itemText(1), QStringLiteral("LED2 ") + QString::fromLatin1(c.stored));
    }
  });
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
  whileOpen([&] {
    child<QPushButton>("sLED2")->pressed();
    EXPECT_EQ(lamp(2), colour(LampColour::Green));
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
    EXPECT_EQ(selector()->currentIndex(), 1);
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
    // "START" lights controller 2, the test's target now, and no other.
    ASSERT_TRUE(sims_[1]->waitForCount(4, 3s));
    for (auto& sim : sims_) sim->clearReceived();
    child<QPushButton>("bStart")->click();
    EXPECT_TRUE(messages_.shown.empty());
    const auto got = words(2, 5);  // the level and the picture's four strips
    EXPECT_EQ(got, (std::vector<std::string>{"SPWMTAB", "ASCREEN", "BSCREEN", "CSCREEN", "DSCREEN"}));
    EXPECT_EQ(receivedSoFar(*sims_[0]), 0u);
  });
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
  EXPECT_EQ(lamp(1), colour(LampColour::Red));
  EXPECT_EQ(lamp(2), colour(LampColour::Grey));
  EXPECT_TRUE(form_->isVisible());
  EXPECT_EQ(receivedSoFar(*sims_[0]), 3u);
  EXPECT_EQ(words(1, 3), (std::vector<std::string>(3, "CONNECT")));
  EXPECT_EQ(receivedSoFar(*sims_[1]), 0u);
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
    EXPECT_FALSE(form_->upgradeView().controllerAnswers(1));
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
  EXPECT_EQ(lamp(2), colour(LampColour::Grey));
  EXPECT_EQ(receivedSoFar(*sims_[0]), 3u);
  EXPECT_EQ(words(1, 3), (std::vector<std::string>(3, "CONNECT")));
  EXPECT_EQ(receivedSoFar(*sims_[1]), 0u);
  form_->close();
  EXPECT_FALSE(form_->isVisible());
}

// An upload disables the window and holds the main timer; however it ends, the window comes
// back and the main timer runs again while the window stays open, whose own pause keeps the hall
// images still.
TEST_F(PrefsWindow, AnUploadsEndSetsTheMainTimerGoingWhileTheWindowStaysOpen) {
  form_->show();
  const DisplayPause windowsOwn = pauses_.pause();
  UpgradeView& view = form_->upgradeView();
  view.unOrVisible(false);
  EXPECT_FALSE(form_->isEnabled());
  EXPECT_EQ(pauses_.mainHeld, 1);
  EXPECT_TRUE(form_->busy());
  form_->close();
  EXPECT_TRUE(form_->isVisible());
  view.unOrVisible(true);
  EXPECT_TRUE(form_->isEnabled());
  EXPECT_FALSE(form_->busy());
  EXPECT_EQ(pauses_.mainHeld, 0);
  EXPECT_EQ(pauses_.mainReleases, 1);
  EXPECT_EQ(pauses_.held, 1);
  // An ending before the erase (the firmware's file dialog cancelled) sets it going as well.
  view.unOrVisible(true);
  EXPECT_EQ(pauses_.mainReleases, 2);
  EXPECT_EQ(pauses_.mainHeld, 0);
  EXPECT_TRUE(form_->isEnabled());
  EXPECT_FALSE(form_->busy());
}

TEST_F(PrefsWindow, RestartGoesToTheControllerTheSelectorShows) {
  whileOpen([&] {
    selector()->setCurrentIndex(2);
    link_->UDPC().SetHost(Addresses[0]);  // a reply from controller 1 moved the current host
    child<QPushButton>("btnRestart")->click();
    EXPECT_EQ(words(3, 1), (std::vector<std::string>{"RESET"}));
    EXPECT_EQ(receivedSoFar(*sims_[0]), 0u);
  });
}

TEST_F(PrefsWindow, PickingASelectorEntryMakesItsControllerTheCurrentHost) {
  whileOpen([&] {
    selector()->activated(2);
    EXPECT_EQ(link_->UDPC().Host(), Addresses[2]);
    EXPECT_EQ(form_->upgradeView().selectedController(), 1);  // activated alone does not move the index
  });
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
    QTimer::singleShot(0, form_.get(), [&] {
      EXPECT_EQ(pauses_.held, 1);
      EXPECT_EQ(form_->penColour(), 0x0000FFu);
      chooseTarget(1);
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
      form_->close();
    });
    OpenPreferences(*form_, opener);
    EXPECT_EQ(pauses_.held, 0);
    EXPECT_EQ(pen, 0x00FF00u);
    EXPECT_EQ(back, 0u);
    EXPECT_FALSE(timer("TimerTest")->isActive());
    if (ending) {
      for (const auto& s : sims_) EXPECT_EQ(receivedSoFar(*s), 0u) << s->address();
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

  chooseTarget(1);
  files_.paths = {bad, good};
  child<QPushButton>("btnPlik")->click();
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(receivedSoFar(*sims_[0]), 0u);
  sims_[0]->clearReceived();  // the marker
  child<QPushButton>("btnPlik")->click();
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
  // An entry that cannot be removed: the box shows it is still there, and so does the setting.
  registryRefuses_ = true;
  child<QCheckBox>("cbStartWindows")->setChecked(false);
  EXPECT_EQ(registry_, (std::vector<bool>{false, true, false}));
  EXPECT_TRUE(child<QCheckBox>("cbStartWindows")->isChecked());
  EXPECT_TRUE(settings_.cbStartWindows);
  child<QCheckBox>("cbNadzor")->setChecked(true);
  child<QComboBox>("cbON")->setCurrentIndex(7);
  EXPECT_TRUE(settings_.cbNadzor);
  EXPECT_EQ(settings_.cbON, 7u);
}

TEST_F(PrefsWindow, ServiceButtonsSendToTheControllerTheSelectorShows) {
  whileOpen([&] {
    selector()->setCurrentIndex(2);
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
  });
}

// A field that is not a number stops its command before anything is sent, and the refusal is
// said through the window's sink, naming the field and what it holds.
TEST_F(PrefsWindow, ACommandRefusedForAFieldThatIsNoNumberIsSaidAndSendsNothing) {
  const struct {
    const char* button;
    const char* field;
    const char* text;
    const char* said;
  } cases[] = {
      {"bNoweUstawienia", "eWersjaFirmware", "1a",
       "Wpisz powyższe ustawienia: \"1a\" (Wersja Firmware, Wersja) nie jest liczbą całkowitą; ustawienia "
       "nie "
       "zostały wysłane."},
      {"bUstawIP", "eIP", "10.1.x.3",
       "Ustaw nowy adres: \"10.1.x.3\" (Nowe IP) nie jest adresem z czterech liczb całkowitych; nowy adres "
       "nie "
       "został wysłany."},
  };
  whileOpen([&] {
    selector()->setCurrentIndex(1);  // controller 2, whose address is also in "Stare IP:"
    child<QLineEdit>("eIPOld")->setText(QString::fromLatin1(Addresses[1]));
    for (const auto& c : cases) {
      SCOPED_TRACE(c.button);
      failures_.clear();
      sims_[1]->clearReceived();
      child<QLineEdit>(c.field)->setText(QString::fromUtf8(c.text));
      child<QPushButton>(c.button)->click();
      EXPECT_EQ(failures_, std::vector<std::string>{c.said});
      // The date and time sent next is the only datagram the controller gets.
      child<QPushButton>("btnSetDateTime")->click();
      EXPECT_EQ(words(2, 1), std::vector<std::string>{"SDTI"});
      child<QLineEdit>(c.field)->setText(QStringLiteral("1"));
    }
  });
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

// Each switch-on makes one test, of controllers 1 and 2 in turn.
TEST_F(PrefsWindow, AutomaticTestRunsOnceThenStaysOff) {
  for (int n : {1, 2}) {
    SCOPED_TRACE(n);
    form_->upgradeView().startAutomaticTest();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3000 && lamp(n) != colour(LampColour::Green))
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(lamp(n), colour(LampColour::Green));
    EXPECT_FALSE(timer("TimerTestPolaczenia")->isActive());
  }
  EXPECT_EQ(words(1, 1), (std::vector<std::string>{"CONNECT"}));
  EXPECT_EQ(words(2, 1), (std::vector<std::string>{"CONNECT"}));
}

TEST_F(PrefsWindow, AutomaticTestDueDuringALampTestRunsAfterIt) {
  sims_[1]->setFault({sim::Fault::Drop});  // the lamp test of controller 2 lasts three attempts
  form_->show();
  bool started = false;
  onPass_ = [&] {
    if (started) return;
    started = true;
    form_->upgradeView().startAutomaticTest();
  };
  child<QPushButton>("sLED2")->pressed();
  onPass_ = nullptr;
  ASSERT_EQ(lamp(2), colour(LampColour::Red));
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 3000 && lamp(1) != colour(LampColour::Green))
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(lamp(1), colour(LampColour::Green));
  EXPECT_FALSE(timer("TimerTestPolaczenia")->isActive());
}

TEST(TestText, IsDrawnWhiteOnBlackWithoutAntialiasing) {
  app();
  auto screen = std::make_unique<HallScreen>();
  for (int y : {0, 40}) {
    SCOPED_TRACE(y);
    for (auto& column : *screen) column.fill(0);
    drawTestText(*screen, 0, y);
    int lit = 0, top = cLEDBIGY;
    for (int px = 0; px < LEDBIGX; ++px)
      for (int py = 0; py < cLEDBIGY; ++py) {
        const auto v = (*screen)[px][py];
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
  for (auto& column : *screen) column.fill(0);
  drawTestText(*screen, 0, 128);  // below the picture: dark
  for (const auto& column : *screen)
    for (auto v : column) ASSERT_EQ(v, 0);
}

}  // namespace
}  // namespace pelorin

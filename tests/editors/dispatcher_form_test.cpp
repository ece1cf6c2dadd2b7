// The dispatcher window: its controls by name, the options written to the settings as
// they change, and the busy window while files are made off the window thread.

#include "editors/dispatcher_form.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "support/fake_dialogs.h"
#include "support/temp_folder.h"
#include "support/test_application.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using voice::SoundResult;

QApplication& app() { return test::testApplication(); }

// A speech stand-in that holds each WAV until released.
struct HeldSound {
  std::mutex mutex;
  std::condition_variable changed;
  bool held = true;
  std::atomic<int> started = 0;

  DispatcherSound sound() {
    DispatcherSound s;
    s.encodeTTS = [this](const std::string& text, const fs::path& wav) {
      ++started;
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return !held; });
      std::ofstream(wav) << text;
      return SoundResult::ok();
    };
    s.encodeMP3 = [](const fs::path& wav, const fs::path& mp3) {
      fs::copy_file(wav, mp3, fs::copy_options::overwrite_existing);
      return SoundResult::ok();
    };
    return s;
  }
  void release() {
    std::lock_guard lock(mutex);
    held = false;
    changed.notify_all();
  }
};

class DispatcherFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    previous_ = fs::current_path();
    fs::current_path(folder_.path());  // the files are made under the working folder
    for (int i = 0; i < 3; ++i) {
      srelacja& run = rozklad_->slot(++rozklad_->relacjacount);
      run.time = static_cast<std::uint16_t>(600 + i);
      run.text_to.setUtf8("X");
    }
    form_ =
        std::make_unique<TFormDyspozytor>(*rozklad_, settings_, boxes_, files_, held_.sound(), ErrorSink{});
    form_->MakeLista();
  }
  void TearDown() override {
    held_.release();
    form_.reset();
    fs::current_path(previous_);
  }
  template <typename T>
  T* child(const char* name) {
    return form_->findChild<T*>(QString::fromLatin1(name));
  }

  std::unique_ptr<sRozklad> rozklad_ = std::make_unique<sRozklad>();
  AppSettings settings_;
  testing::FakeMessageBoxes boxes_;
  testing::FakeFileDialogs files_;
  HeldSound held_;
  std::unique_ptr<TFormDyspozytor> form_;
  fs::path previous_;
  test::TempFolder folder_;
};

TEST_F(DispatcherFormTest, OptionsGoStraightIntoTheSettings) {
  auto* lead = child<QComboBox>("cCommingKurs");
  ASSERT_NE(lead, nullptr);
  EXPECT_EQ(lead->count(), 31);
  lead->setCurrentIndex(3);
  EXPECT_EQ(settings_.cCommingKurs, 3u);
  EXPECT_EQ(child<QCheckBox>("cbOdtwarzajPrzed")->text(),
            QStringLiteral("Odtwarzaj na 3 minuty przed przyjazdem"));
  child<QComboBox>("cAfterKurs")->setCurrentIndex(0);
  child<QComboBox>("cbVolume")->setCurrentIndex(4);
  child<QCheckBox>("cbOdtwarzajDzwiek")->setChecked(false);
  EXPECT_EQ(settings_.cAfterKurs, 0u);
  EXPECT_EQ(settings_.cbVolume, 4u);
  EXPECT_FALSE(settings_.cbOdtwarzajDzwiek);
  EXPECT_EQ(child<QTableView>("sg")->model()->rowCount(), 3);
}

// The "Gadaj" and "Play" cells show only pictures; a screen reader hears what each shows.
TEST_F(DispatcherFormTest, PictureCellsAreHeardByWhatTheyShow) {
  std::ofstream("kurs1.mp3") << "x";
  rozklad_->slot(1).playsound = true;
  rozklad_->slot(1).pathsound.setUtf8("kurs1.mp3");
  rozklad_->slot(2).pathsound.setUtf8("brak.mp3");
  form_->MakeLista();
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(child<QTableView>("sg"));
  QAccessibleTableInterface* table = grid != nullptr ? grid->tableInterface() : nullptr;
  ASSERT_NE(table, nullptr);
  const auto heard = [table](int row, int column) {
    QAccessibleInterface* cell = table->cellAt(row, column);
    return cell != nullptr ? cell->text(QAccessible::Name) : QStringLiteral("(no cell)");
  };
  EXPECT_EQ(heard(0, 7), QStringLiteral("Zapowiedź włączona"));
  EXPECT_EQ(heard(0, 8), QStringLiteral("Odtwórz plik dźwiękowy"));
  EXPECT_EQ(heard(1, 7), QStringLiteral("Zapowiedź wyłączona"));
  EXPECT_EQ(heard(1, 8), QStringLiteral("Brak pliku dźwiękowego"));
}

// The window has no default button: ENTER in the announcement text or in the grid presses none
// (the first push button opens the chime's file dialog).
TEST_F(DispatcherFormTest, EnterInTheTextOrTheGridPressesNoButton) {
  settings_.lDzwiek = "gong.mp3";
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  for (const char* name : {"eZapowiedz", "sg"}) {
    SCOPED_TRACE(name);
    auto* w = child<QWidget>(name);
    ASSERT_NE(w, nullptr);
    w->setFocus();
    QTest::keyClick(w, Qt::Key_Return);
    QTest::keyClick(w, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(form_->isVisible());
    EXPECT_FALSE(form_->busy());
  }
  EXPECT_TRUE(files_.requests.empty());
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(held_.started, 0);
  EXPECT_EQ(settings_.lDzwiek, "gong.mp3");
}

// Tab and Shift+Tab leave the grid for the controls beside it; the grid's cell stays.
TEST_F(DispatcherFormTest, TabLeavesTheGrid) {
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  auto* sg = child<QTableView>("sg");
  sg->setFocus();
  sg->setCurrentIndex(sg->model()->index(1, 3));
  for (const auto& [key, next] :
       {std::pair{Qt::Key_Tab, "cbOdtwarzajSlowne"}, std::pair{Qt::Key_Backtab, "btnSayOne"}}) {
    sg->setFocus();
    QTest::keyClick(sg, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    ASSERT_NE(form_->focusWidget(), nullptr);
    EXPECT_EQ(form_->focusWidget()->objectName().toStdString(), next);
    EXPECT_EQ(sg->currentIndex(), sg->model()->index(1, 3));
  }
}

TEST_F(DispatcherFormTest, MakeAllRunsOffTheWindowThreadBehindABusyWindow) {
  int ticks = 0;
  QTimer displayCycle;
  QObject::connect(&displayCycle, &QTimer::timeout, [&] { ++ticks; });
  displayCycle.start(10);

  child<QPushButton>("btnAll")->click();
  QElapsedTimer t;
  t.start();
  while (held_.started == 0 && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_TRUE(form_->busy());
  EXPECT_FALSE(child<QTableView>("sg")->isEnabled());
  EXPECT_FALSE(child<QPushButton>("btnAll")->isEnabled());
  EXPECT_FALSE(child<QComboBox>("cCommingKurs")->isEnabled());
  EXPECT_TRUE(child<QProgressBar>("pBar")->isEnabled());
  // The window thread goes on while the speech is held: its 10 ms cycle keeps ticking (counted, not
  // timed: a loaded machine only makes the ticks later; a held-up thread makes none).
  const int before = ticks;
  t.restart();
  while (ticks <= before + 5 && t.elapsed() < 10'000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_GT(ticks, before + 5);

  held_.release();
  form_->waitUntilIdle();
  EXPECT_TRUE(child<QTableView>("sg")->isEnabled());
  EXPECT_EQ(child<QProgressBar>("pBar")->value(), 3);
  for (int nr = 1; nr <= 3; ++nr) EXPECT_TRUE(rozklad_->slot(nr).playsound) << nr;
  EXPECT_TRUE(fs::exists(folder_.path() / "mp3" / "003_P00_G10-02_X__.mp3"));
}

// A preview that throws, or that the sound service could not give, ends its action: the window
// goes on and says the error once, on the window thread.
TEST_F(DispatcherFormTest, AnActionsErrorIsSaidOnce) {
  DispatcherSound failing;
  failing.speak = [](const std::string&, int, std::stop_token) -> SoundResult {
    throw std::runtime_error("espeak-ng: brak głosu pl");
  };
  failing.play = [](const fs::path& file, int, std::stop_token) {
    return SoundResult::failure(file.string() + ": nie jest plikiem dźwiękowym");
  };
  std::vector<std::pair<std::string, std::string>> said;
  TFormDyspozytor form(*rozklad_, settings_, boxes_, files_, failing,
                       [&](std::string_view step, std::string_view what) {
                         EXPECT_EQ(QThread::currentThread(), app().thread());
                         said.emplace_back(step, what);
                       });
  settings_.lDzwiek = "dzwiek/gong.mp3";
  form.MakeLista();

  form.findChild<QPushButton*>(QStringLiteral("btnSayOne"))->click();
  form.waitUntilIdle();
  form.findChild<QPushButton*>(QStringLiteral("btnOdtworz"))->click();
  form.waitUntilIdle();
  QCoreApplication::processEvents();
  using Said = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(said, (Said{{"dispatcher", "espeak-ng: brak głosu pl"},
                        {"dispatcher", "dzwiek/gong.mp3: nie jest plikiem dźwiękowym"}}));
  EXPECT_TRUE(form.findChild<QPushButton*>(QStringLiteral("btnSayOne"))->isEnabled());
}

}  // namespace
}  // namespace pelorin

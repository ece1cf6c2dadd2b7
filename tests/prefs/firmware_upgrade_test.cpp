// Preparing an upgrade file and uploading it into a simulated controller's flash, with the
// faults that must neither corrupt the controller nor leave the window locked.

#include <fstream>

#include "prefs/upgrade_fixture.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using test::rawImage;
using testing::FakeMessageBoxes;

class FirmwareUpgrade : public test::UpgradeFixture {
 protected:
  // Flash after a good upload of `raw`: sector 0 as it was, the image from 4096, erased to the
  // end of the 31 sectors, and the rest as it was.
  void expectFlashHolds(const std::vector<std::uint8_t>& raw) {
    // The flash is read once and every check below runs on that copy. Sectors are 4096 bytes, so
    // 131 072 is the end of sector 31: for a 100 003-byte image, bytes 4096..104 098 hold the
    // image and 104 099..131 071 must read 0xFF.
    const auto flash = sim(1).flash();
    for (std::uint32_t a = 0; a < 4096; ++a)
      ASSERT_EQ(flash[a], sim::SimControllerConfig::initialFlashByte(a)) << "sector 0 at " << a;
    for (std::size_t i = 0; i < raw.size(); ++i) ASSERT_EQ(flash[4096 + i], raw[i]) << "image byte " << i;
    // The erase covers whole sectors while programming stops at the image's end, so everything
    // between them stays at the erased value.
    for (std::size_t a = 4096 + raw.size(); a < 131'072; ++a) ASSERT_EQ(flash[a], 0xFF) << "erased at " << a;
    // Past the 31 firmware sectors the upload writes nothing, so the flash keeps its initial
    // pattern there.
    for (std::uint32_t a = 131'072; a < sim::SimFlashSize; ++a)
      ASSERT_EQ(flash[a], sim::SimControllerConfig::initialFlashByte(a)) << "beyond the firmware at " << a;
    EXPECT_TRUE(sim(1).refusedWrites().empty());
  }
  // The elaborated `struct FaultCase` declares the type in the enclosing namespace, where it is
  // defined below, so the fixture can name it before its members are given.
  void runFaults(std::span<const struct FaultCase> cases);
};

TEST_F(FirmwareUpgrade, PreparedFileUploadsInOrderAndTheControllerHoldsTheImage) {
  const auto raw = rawImage(100'003);
  const auto rawPath = (dir_ / "firmware.bin").string();
  test::writeFile(rawPath, std::span(reinterpret_cast<const char*>(raw.data()), raw.size()));
  const auto savedPath = (dir_ / "FlashROM.zbr").string();
  // The file dialogs take these paths in order: each PrepareFlash call uses two of them, the raw
  // image to open and then the place to save.
  files_.paths = {rawPath, savedPath, rawPath, (dir_ / "again.zbr").string()};
  ASSERT_EQ(actions_->PrepareFlash(), savedPath);
  ASSERT_TRUE(actions_->PrepareFlash());
  // The second request is the first preparation's save dialog.
  EXPECT_EQ(files_.requests[1].filter, kUpgradeFileFilter);
  EXPECT_EQ(files_.requests[1].defaultSuffix, "zbr");
  EXPECT_EQ(events_, (std::vector<std::string>{"test init", "test init"}));
  const auto first = readFileBytes(savedPath, UpgradeFileMax);
  const auto second = readFileBytes(dir_ / "again.zbr", UpgradeFileMax);
  ASSERT_TRUE(first && second);
  // A prepared file is the head followed by the raw image, with no padding.
  ASSERT_EQ(first->size(), UpgradeHeadSize + raw.size());
  EXPECT_NE(*first, *second) << "every file draws its own key";
  EXPECT_EQ(std::string(first->begin(), first->begin() + 8), "\x07PELORIN");
  // The literal is split so the hex escape ends at "\x0A" and does not swallow the following
  // digits; the date is length-prefixed like the identification, filling bytes 26..36.
  EXPECT_EQ(std::string(first->begin() + 26, first->begin() + 37),
            "\x0A"
            "05.03.2016");
  // The time has the same layout: a length byte of 8 at 42, then 8 characters.
  EXPECT_EQ(std::string(first->begin() + 42, first->begin() + 51),
            "\x08"
            "08:30:00");
  // Preparing a file sends nothing to any controller.
  EXPECT_TRUE(sent(*sims_[0]).empty());

  events_.clear();
  files_.paths = {savedPath};
  boxes_.answers = {MessageAnswer::Yes};
  const auto outcome = actions_->Upgrade();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->result, UploadResult::Succeeded) << outcome->message;

  ASSERT_EQ(boxes_.shown.size(), 2u);
  EXPECT_EQ(boxes_.shown[0].title, "Uaktualnienie i oprogramowania");
  EXPECT_EQ(
      boxes_.shown[0].text,
      "Czy chcesz uaktualnić uprogramowanie wyświatlacza?\nWersja: 1.00\nData: 05.03.2016\nCzas: 08:30:00\n");
  EXPECT_EQ(boxes_.shown[0].icon, MessageIcon::Question);
  EXPECT_EQ(boxes_.shown[1].text, kUploadSucceeded);
  // After its connection test the upload only unticks the automatic test's box: the lamps stay.
  EXPECT_EQ(events_,
            (std::vector<std::string>{"automatic box unticked", "lamps grey", "automatic box unticked",
                                      "stop effect", "window off", "window on"}));
  EXPECT_FALSE(link_->Flags().UPGRADE_PROCESS);

  // CONNECT; each of the 31 sectors erased twice; per page one program and one read; UPGRADE.
  std::vector<std::string> expected{"CONNECT"};
  // Sector addresses run from 4096 to 126 976: (126 976 - 4096) / 4096 + 1 gives 31 sectors, each
  // erase sent twice, so 62 ERASE lines.
  for (std::uint32_t a = 4096; a <= 126'976; a += 4096)
    expected.insert(expected.end(), 2, "ERASE " + std::to_string(a));
  // Pages 16..495 start at 4096 and end at 126 720: 480 pages, all programmed and read back,
  // though the 100 003-byte image fills only 391 of them.
  for (std::uint32_t p = 16; p <= 495; ++p) {
    expected.push_back("PPAGE " + std::to_string(p * 256));
    expected.push_back("RPAGE " + std::to_string(p * 256));
  }
  expected.push_back("UPGRADE");
  // Waits until controller 1 has restarted once, so the sent list is complete before it is
  // compared.
  awaitRestarts(1, 1);
  EXPECT_EQ(sent(sim(1)), expected);
  EXPECT_TRUE(sent(sim(2)).empty());
  EXPECT_EQ(sim(1).upgrades(), 1);
  EXPECT_EQ(sim(1).resets(), 0);

  // The pauses: 150 ms after every erase send, 50 ms after every page program.
  std::vector<int> pauses(62, 150);
  // 62 erase pauses of 150 ms, then 480 page pauses of 50 ms, in the order the fake sleeper
  // recorded them.
  pauses.insert(pauses.end(), 480, 50);
  EXPECT_EQ(sleeps_, pauses);
  // The erase scale is 30 for 31 sectors, and the page scales stop at the last page number, 495,
  // rather than at the count of 480. Each gauge ends at the top of its scale.
  EXPECT_EQ(scales_, (std::map<Gauge, int>{{Gauge::Erase, 30}, {Gauge::Program, 495}, {Gauge::Read, 495}}));
  EXPECT_EQ(gauges_, (std::map<Gauge, int>{{Gauge::Erase, 30}, {Gauge::Program, 495}, {Gauge::Read, 495}}));
  expectFlashHolds(raw);
}

// The program's exit waits for an upload under way: the displays are told of it from its start
// to its end, with about how long it still runs; once the program is ending, none starts.
TEST_F(FirmwareUpgrade, AnUploadSaysItIsUnderWayAndNoneStartsOnceTheProgramEnds) {
  // Runs once with the program running and once with it already ending, each time on fresh
  // controllers.
  for (const bool ending : {false, true}) {
    SCOPED_TRACE(ending ? "the program ending" : "running");
    restart();
    pelorin::testing::CountingPauses pauses;
    // The program is marked as ending before the upload is asked for.
    if (ending) pauses.end();
    std::vector<std::chrono::milliseconds> remaining;  // as each pause of the upload begins
    // A separate UpgradeActions whose sleeper checks that an upload is registered during every
    // pause. It records the remaining time there, then sleeps as the fixture does.
    UpgradeActions actions(
        *link_, *leds_, *graphicData_, {}, boxes_, files_, clock_, pump(),
        [&](std::chrono::milliseconds ms) {
          EXPECT_TRUE(pauses.upload);
          if (pauses.upload) {
            EXPECT_EQ(pauses.upload->controller, 1);
            remaining.push_back(pauses.upload->remaining());
          }
          sleep(ms);
        },
        view_, &pauses);
    offerUpgradeFile(rawImage(1000));
    boxes_.answers = {MessageAnswer::Yes};
    const auto outcome = actions.Upgrade();
    // Whatever the outcome, no upload is left registered once Upgrade returns.
    EXPECT_FALSE(pauses.upload);
    if (ending) {
      // When ending, Upgrade gives no outcome, registers no upload and sends no flash command.
      EXPECT_FALSE(outcome);
      EXPECT_EQ(pauses.uploadsEnded, 0);
      EXPECT_FALSE(anyFlashFamily(sent(sim(1))));
      continue;
    }
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->result, UploadResult::Succeeded);
    EXPECT_EQ(pauses.uploadsEnded, 1);
    // About 35 s after the first erase send (61 erase pauses, 480 pages), falling to the last
    // page's cost.
    ASSERT_EQ(remaining.size(), 62U + 480U);
    // At the first pause the estimate counts 61 erase pauses and 480 pages at their usual cost.
    EXPECT_EQ(remaining.front(), 61 * EraseSleep + 480 * PageTimeUsual);
    // Sorted in reverse means the estimate never rises from one pause to the next.
    EXPECT_TRUE(std::is_sorted(remaining.rbegin(), remaining.rend()));
    EXPECT_EQ(remaining.back(), PageTimeUsual);
  }
}

struct FaultCase {
  const char* name;
  // Sets up the fault on the restarted fixture, before the file is offered.
  std::function<void(FirmwareUpgrade&)> fault;
  UploadResult result;
  std::string message;                       // the closing box
  // Exact datagram words mapped to how often each must be sent; words not listed are not checked.
  std::map<std::string, std::size_t> sends;  // sends of chosen datagrams
  // How many times controller 1 must take the closing upgrade command, and how many times it must
  // be reset instead.
  int upgrades, resets;
};

// Every case on fresh controllers, the largest image an upload programs. However the upload
// ends: no upload flag, window and timer back, the closing command only to the controller being
// upgraded, no page sent more often than allowed, and after success the image in place.
void FirmwareUpgrade::runFaults(std::span<const FaultCase> cases) {
  // An image of FirmwareImageProgrammed bytes fills every programmed page, so a fault can strike
  // any of them.
  const auto raw = rawImage(FirmwareImageProgrammed);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    boxes_ = {};
    events_.clear();
    c.fault(*this);
    offerUpgradeFile(raw);
    boxes_.answers = {MessageAnswer::Yes};
    const auto outcome = actions_->Upgrade();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->result, c.result);
    ASSERT_FALSE(boxes_.shown.empty());
    EXPECT_EQ(boxes_.shown.back().text, c.message);
    expectRestored();
    // Waits for as many restarts as the case expects before counting sends.
    awaitRestarts(1, c.upgrades + c.resets);
    EXPECT_EQ(sim(1).upgrades(), c.upgrades);
    EXPECT_EQ(sim(1).resets(), c.resets);
    // The second controller must receive nothing, whatever the fault.
    EXPECT_TRUE(sent(sim(2)).empty());
    const auto sends = sent(sim(1));
    for (const auto& [what, n] : c.sends) EXPECT_EQ(count(sends, what), n) << what;
    // No page is programmed or read more than 6 times, the resend limit seen in the timed-out
    // cases.
    for (std::uint32_t p = 16; p <= 495; ++p) {
      EXPECT_LE(count(sends, "PPAGE " + std::to_string(p * 256)), 6u);
      EXPECT_LE(count(sends, "RPAGE " + std::to_string(p * 256)), 6u);
    }
    if (c.result == UploadResult::Succeeded) expectFlashHolds(raw);
    // A timed-out upload sets every gauge back to zero.
    if (c.result == UploadResult::TimedOut) {
      EXPECT_EQ(gauges_, (std::map<Gauge, int>{{Gauge::Erase, 0}, {Gauge::Program, 0}, {Gauge::Read, 0}}));
    }
  }
}

// Timed-out messages end with this address, the controller being upgraded.
const std::string Target = test::UpgradeAddresses[0];

TEST_F(FirmwareUpgrade, LostRepliesAreSentAgainWithinTheirLimit) {
  // After a lost program reply, page 4096 is programmed again but read once. In the read cases,
  // RPAGE 4096 reaches the limit of 6 and the next page is never programmed.
  const FaultCase cases[] = {
      {"one lost program reply",
       [](FirmwareUpgrade& t) { t.sim(1).setWordFault(Word::PPage, {.loseFirst = 1}); },
       UploadResult::Succeeded,
       kUploadSucceeded,
       {{"PPAGE 4096", 2}, {"RPAGE 4096", 1}, {"PPAGE 4352", 1}},
       1,
       0},
      {"read never answered",
       [](FirmwareUpgrade& t) { t.sim(1).setWordFault(Word::RPage, {.loseEvery = 1}); },
       UploadResult::TimedOut,
       kUploadTimedOut + Target,
       {{"PPAGE 4096", 1}, {"RPAGE 4096", 6}, {"PPAGE 4352", 0}},
       0,
       1},
      {"read replies one byte short",
       [](FirmwareUpgrade& t) {
         // Truncates every reply of controller 1; only the read of the first page is counted, and
         // it is sent up to the limit.
         t.sim(1).setFault({sim::Fault::Truncate, 0ms, 265});
       },
       UploadResult::TimedOut,
       kUploadTimedOut + Target,
       {{"RPAGE 4096", 6}},
       0,
       1},
      {"controller falls silent after 100 pages",
       [](FirmwareUpgrade& t) { t.sim(1).setFlashFaults({.silentAfterPages = 100}); },
       UploadResult::TimedOut,
       kUploadTimedOut + Target,
       {{"RPAGE 29440", 6}},
       0,
       1},
  };
  // In the silent case, 29 440 is 115 × 256: page 115, the hundredth page counting from page 16.
  runFaults(cases);
}

TEST_F(FirmwareUpgrade, LateRepliesNeitherPassNorFailAnotherPage) {
  // A reply that comes a second late is only sent again, not taken for the next page. The late
  // program reply still leaves RPAGE 4096 sent once.
  const FaultCase cases[] = {
      {"late program reply",
       [](FirmwareUpgrade& t) { t.sim(1).setWordFault(Word::PPage, {.delay = 1000ms, .delayFirst = 1}); },
       UploadResult::Succeeded,
       kUploadSucceeded,
       {{"PPAGE 4096", 2}, {"RPAGE 4096", 1}},
       1,
       0},
      {"late read reply",
       [](FirmwareUpgrade& t) { t.sim(1).setWordFault(Word::RPage, {.delay = 1000ms, .delayFirst = 1}); },
       UploadResult::Succeeded,
       kUploadSucceeded,
       {{"RPAGE 4096", 2}},
       1,
       0},
  };
  runFaults(cases);
}

TEST_F(FirmwareUpgrade, WrongReadBackAndAnotherCurrentHost) {
  // 6656 is 26 × 256, 0x1A00; the mismatch message carries the address in hex and decimal. The
  // page is read twice before the upload gives up, and page 6912 is never programmed.
  const FaultCase cases[] = {
      {"read-back differs on page 26",
       [](FirmwareUpgrade& t) { t.sim(1).setFlashFaults({.corruptRead = 6656}); },
       UploadResult::Mismatch,
       std::string(kUploadMismatch) + "1A00 6656",
       {{"RPAGE 6656", 2}, {"PPAGE 6912", 0}},
       0,
       1},
      {"page 26 acknowledged but not programmed",
       [](FirmwareUpgrade& t) { t.sim(1).setFlashFaults({.skipProgram = 6656}); },
       UploadResult::Mismatch,
       std::string(kUploadMismatch) + "1A00 6656",
       {{"RPAGE 6656", 2}},
       0,
       1},
      {"read-back garbled once",
       [](FirmwareUpgrade& t) { t.sim(1).setFlashFaults({.corruptRead = 8192, .corruptReads = 1}); },
       UploadResult::Succeeded,
       kUploadSucceeded,
       {{"RPAGE 8192", 2}},
       1,
       0},
      {"the current host is another controller",
       [](FirmwareUpgrade& t) { t.link_->UDPC().SetHost(test::UpgradeAddresses[1]); },
       UploadResult::Succeeded,
       kUploadSucceeded,
       {},
       1,
       0},
  };
  runFaults(cases);
}

TEST_F(FirmwareUpgrade, ControllerNotAnsweringGetsNothingButTheTests) {
  // A controller echoing the wrong handle fails all three CONNECT attempts. The box appears before
  // any file dialog opens, and nothing else is sent.
  sim(1).setFlashFaults({.wrongConnectHandle = true});
  EXPECT_FALSE(actions_->Upgrade());
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "Wyświetlacz LED1 127.0.0.60 nie odpowiedział na 3 zapytania !!!");
  EXPECT_EQ(events_, (std::vector<std::string>{"automatic box unticked", "lamps grey", "automatic test"}));
  EXPECT_TRUE(files_.requests.empty());
  EXPECT_EQ(sent(sim(1)), (std::vector<std::string>{"CONNECT", "CONNECT", "CONNECT"}));

  // With no controller selected, Upgrade shows one box and sends nothing more; controller 1 still
  // holds only the three CONNECTs.
  selected_ = 0;  // text typed into the selector names no controller
  boxes_ = {};
  EXPECT_FALSE(actions_->Upgrade());
  EXPECT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(sent(sim(1)).size(), 3u);
}

TEST_F(FirmwareUpgrade, BadFilesAreRefusedBeforeAnythingIsErased) {
  const auto good = prepareUpgradeFile(rawImage(1000), "05.03.2016", "08:30:00", UpgradeKey{}).bytes;
  // The tail past the programmed pages is checked as the controller would get it, unscrambled.
  UpgradeKey key{};
  // A key of all 0x5A bytes; the padding added next is 0xFF in the file itself, not in the image
  // the controller would receive.
  key.fill(0x5A);
  auto pastProgrammedScrambledFF =
      prepareUpgradeFile(rawImage(FirmwareImageProgrammed), "05.03.2016", "08:30:00", key).bytes;
  pastProgrammedScrambledFF.resize(UpgradeFileMax, 0xFF);
  // Copies the good file, overwrites it from `offset` with `bytes`, and, if `size` is given, pads
  // or cuts it to that length. The padding is 0x11, never 0xFF.
  const auto edited = [&](std::size_t offset, std::string_view bytes, std::size_t size = 0) {
    auto f = good;
    std::copy(bytes.begin(), bytes.end(), f.begin() + static_cast<std::ptrdiff_t>(offset));
    if (size) f.resize(size, 0x11);
    return f;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    const char* message;
  };
  // A 57-byte file is refused as no upgrade file, while 58 bytes is a whole head with an empty
  // image.
  const Case cases[] = {
      {"shorter than the head", std::vector<std::uint8_t>(good.begin(), good.begin() + 57),
       kNotAnUpgradeFile},
      {"identification of length 6", edited(0, "\x06PELORI"), kNotAnUpgradeFile},
      {"six right letters", edited(0, "\x07PELORIX"), kNotAnUpgradeFile},
      {"identification in lower case", edited(0, "\x07pelorin"), kNotAnUpgradeFile},
      {"date length byte 16", edited(26, "\x10"), kNotAnUpgradeFile},
      {"time length byte 200", edited(42, "\xC8"), kNotAnUpgradeFile},
      {"head without an image", std::vector<std::uint8_t>(good.begin(), good.begin() + 58),
       kUpgradeImageEmpty},
      {"image one byte past the programmed pages, not 0xFF",
       edited(0, "", UpgradeHeadSize + FirmwareImageProgrammed + 1), kUpgradeFileTooLarge},
      {"0xFF past the programmed pages only as scrambled", pastProgrammedScrambledFF, kUpgradeFileTooLarge},
      {"file past the largest upgrade file", edited(0, "", UpgradeFileMax + 1), kUpgradeFileTooLarge},
  };
  // Every refusal shows exactly one box and leaves the window on; the events never show it
  // switched off.
  for (const auto& c : cases) {
    boxes_ = {};
    events_.clear();
    offerFile(c.file);
    boxes_.answers = {MessageAnswer::Yes};
    EXPECT_FALSE(actions_->Upgrade()) << c.name;
    ASSERT_EQ(boxes_.shown.size(), 1u) << c.name;
    EXPECT_EQ(boxes_.shown[0].text, c.message) << c.name;
    EXPECT_EQ(events_,
              (std::vector<std::string>{"automatic box unticked", "lamps grey", "automatic box unticked"}))
        << c.name << ": window untouched";
  }

  // A missing file is silent; a cancelled dialog gives the window back.
  boxes_ = {};
  events_.clear();
  // The first Upgrade gets a missing file, the second a cancelled dialog.
  files_.paths = {(dir_ / "missing.zbr").string(), std::nullopt};
  EXPECT_FALSE(actions_->Upgrade());
  EXPECT_FALSE(actions_->Upgrade());
  EXPECT_TRUE(boxes_.shown.empty());
  // A missing file shows no box and produces the same events as a refused file; only the cancelled
  // dialog ends by turning the window on.
  EXPECT_EQ(events_,
            (std::vector<std::string>{"automatic box unticked", "lamps grey", "automatic box unticked",
                                      "automatic box unticked", "lamps grey", "window on"}));

  // Answering "Nie" to the question changes nothing either.
  offerFile(good);
  boxes_.answers = {MessageAnswer::No};
  EXPECT_FALSE(actions_->Upgrade());
  // Declining the question sends no flash command and restarts nothing.
  EXPECT_FALSE(anyFlashFamily(sent(sim(1))));
  EXPECT_EQ(sim(1).resets() + sim(1).upgrades(), 0);
}

// The controller ends up holding an image's bytes past the programmed pages only where they are
// 0xFF (its erase leaves them so): such an image is prepared and uploads whole, any other is
// refused before a file is made.
TEST_F(FirmwareUpgrade, PreparationRefusesWhatCouldNotBeUploaded) {
  // Pads a programmed-length image with 0xFF up to `size`, optionally setting one byte to 0xFE so
  // that one byte is not erased.
  const auto erasedTail = [](std::size_t size, std::optional<std::size_t> notErased = std::nullopt) {
    auto raw = rawImage(FirmwareImageProgrammed);
    raw.resize(size, 0xFF);
    if (notErased) raw[*notErased] = 0xFE;
    return raw;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> raw;
    const char* message;  // nothing: a file is saved, and its upload leaves the image in place
  };
  const Case cases[] = {
      {"empty image", {}, kUpgradeImageEmpty},
      {"exactly the programmed bytes", rawImage(FirmwareImageProgrammed), nullptr},
      {"the largest image, 0xFF past the programmed bytes", erasedTail(FirmwareImageMax), nullptr},
      {"one byte past the programmed bytes, not 0xFF", rawImage(FirmwareImageProgrammed + 1),
       kUpgradeFileTooLarge},
      {"the largest image with its last byte not 0xFF", erasedTail(FirmwareImageMax, FirmwareImageMax - 1),
       kUpgradeFileTooLarge},
      {"the largest image with its first byte past the programmed ones not 0xFF",
       erasedTail(FirmwareImageMax, FirmwareImageProgrammed), kUpgradeFileTooLarge},
      {"one byte longer than the largest image, all 0xFF after the programmed bytes",
       erasedTail(FirmwareImageMax + 1), kUpgradeFileTooLarge},
      {"the largest upgrade file's image", erasedTail(UpgradeFileMax), kUpgradeFileTooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    boxes_ = {};
    const auto rawPath = (dir_ / "raw.bin").string();
    test::writeFile(rawPath, std::span(reinterpret_cast<const char*>(c.raw.data()), c.raw.size()));
    const auto out = (dir_ / "out.zbr").string();
    // Removes the output first so that `exists` reflects this case alone.
    std::filesystem::remove(out);
    files_.paths = {rawPath, out};
    const auto saved = actions_->PrepareFlash();
    EXPECT_EQ(saved.has_value(), c.message == nullptr);
    EXPECT_EQ(std::filesystem::exists(out), c.message == nullptr);
    // Cleared so that no leftover path feeds a later dialog.
    files_.paths.clear();
    if (c.message) {
      ASSERT_EQ(boxes_.shown.size(), 1u);
      EXPECT_EQ(boxes_.shown[0].text, c.message);
      continue;
    }
    EXPECT_TRUE(boxes_.shown.empty());
    files_.paths = {out};
    boxes_.answers = {MessageAnswer::Yes};
    const auto outcome = actions_->Upgrade();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->result, UploadResult::Succeeded) << outcome->message;
    // Bytes past the programmed pages are matched by the erase, since they are 0xFF, not by
    // programming.
    expectFlashHolds(c.raw);
  }

  // Without the service code nothing opens; a cancelled dialog resets the test group.
  signature_ = false;
  events_.clear();
  EXPECT_FALSE(actions_->PrepareFlash());
  signature_ = true;
  EXPECT_FALSE(actions_->PrepareFlash());
  EXPECT_EQ(events_, (std::vector<std::string>{"test init"}));
}

TEST_F(FirmwareUpgrade, SendErrorEndsTheUploadAtOnceNamingTheController) {
  const auto raw = rawImage(5000);
  offerUpgradeFile(raw);
  boxes_.answers = {MessageAnswer::Yes};
  answers_ = [](int) { return true; };
  // A single space is not a usable address; the upload ends at once and the box quotes it.
  leds_->LEDS[1].IPString.assign(" ");  // names nothing
  const auto outcome = actions_->Upgrade();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->result, UploadResult::SendFailed);
  EXPECT_EQ(boxes_.shown.back().text, "Nie można wysłać danych do wyświetlacza  : Invalid address:  ");
  expectRestored();
}

}  // namespace
}  // namespace pelorin

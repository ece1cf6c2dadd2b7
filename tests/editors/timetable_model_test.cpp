// The timetable window's actions, selection and list, driven through its Qt-free model.

#include "editors/timetable_model.h"

#include <gtest/gtest.h>

#include "core/data_files.h"
#include "editors/timetable_filters.h"
#include "editors/timetable_fixture.h"
#include "support/fake_dialogs.h"
#include "support/temp_folder.h"

namespace pelorin {
namespace {

using testing::FakeFileDialogs;
using testing::FakeMessageBoxes;
using testing::makeRozklad;
using testing::makeRun;
using testing::ScriptedRunEditing;

// Each test gets a fresh fixture, and open() builds the table it works on. The clock is fixed at
// 12 May 2016 10:20, which fixes both the default year handed to the editor and the stamp written
// on every change.
class TimetableModelTest : public ::testing::Test {
 protected:
  // The model works on this object in place: tests change rozklad_ after open() and the model's
  // later actions see it. Calling open() again, as one delete test does, swaps in a new
  // K1..K<count> table.
  void open(int count) {
    rozklad_ = makeRozklad(count);
    model_.open(*rozklad_);
  }
  [[nodiscard]] std::string code(int pos) const { return testing::code(*rozklad_, pos); }

  ManualClock clock_{fromCivil(2016, 5, 12, 10, 20, 0)};
  FakeMessageBoxes boxes_;
  FakeFileDialogs files_;
  ScriptedRunEditing editor_;
  // Members are built in declaration order, so the clock, boxes, file dialogs and editor exist
  // before the model takes references to them. The designated initializer makes add, edit and
  // insert take their runs from editor_'s queue.
  TimetableModel model_{clock_, boxes_, files_, {.editor = &editor_}};
  std::unique_ptr<sRozklad> rozklad_;
};

using Action = void (TimetableModel::*)();

// One action run on a table of `count` runs, with what it must leave behind.
struct ActionCase {
  const char* name;
  Action action;
  int count;            // runs before
  int countAfter;       // runs after
  int questions;        // yes/no boxes asked (each answered yes)
  const char* message;  // the information box shown, or nullptr
  // How many times the scripted editor was opened (add, edit or insert).
  int editorCalls;
};

// Every action at the edges of the table's size: empty, one run, one short of full, full.
class ActionAtSize : public TimetableModelTest, public ::testing::WithParamInterface<ActionCase> {};

// Every question is answered yes and the editor returns one new run, so each case shows only the
// action's own rules at that size.
TEST_P(ActionAtSize, ChangesTheCountAndAsksAsExpected) {
  const ActionCase& c = GetParam();
  open(c.count);
  // K5000 is a code no fixture run carries, so the new run is easy to tell apart.
  editor_.answers.push_back(makeRun(5000));
  boxes_.answers.assign(3, MessageAnswer::Yes);
  const double before = rozklad_->aktualizacja;

  (model_.*c.action)();

  EXPECT_EQ(rozklad_->relacjacount, c.countAfter);
  // Yes/No boxes count as questions. Any other box is taken as the information message, and the
  // last one wins.
  int asked = 0;
  std::string message;
  for (const auto& s : boxes_.shown) {
    if (s.buttons == MessageButtons::YesNo) {
      ++asked;
    } else {
      message = s.text;
    }
  }
  EXPECT_EQ(asked, c.questions);
  EXPECT_EQ(message, c.message ? c.message : "");
  EXPECT_EQ(static_cast<int>(editor_.calls.size()), c.editorCalls);
  // Every change stamps the time of last change; nothing else does.
  const bool changed = c.countAfter != c.count || (c.editorCalls > 0 && c.count > 0);
  EXPECT_EQ(rozklad_->aktualizacja != before, changed);
  if (changed) {
    // The day number given for 12 May 2016 plus the clock's 10:20 as a fraction of a day: 620 /
    // 1440 ≈ 0.4306.
    EXPECT_NEAR(rozklad_->aktualizacja, 42502.0 + (10 * 60 + 20) / 1440.0, 1e-6);  // 12 May 2016
  }
  // The slots past the last run stay all zero.
  if (rozklad_->relacjacount < RelacjaMax) {
    EXPECT_TRUE(rozklad_->slot(rozklad_->relacjacount + 1).numerkursu.empty());
  }
}

// On an empty table edit, insert, delete and copy do nothing. A full table refuses add and insert
// without opening the editor or showing a message. Copy on a full table still asks its question
// but adds nothing. The lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ActionAtSize,
    ::testing::Values(ActionCase{"add0", &TimetableModel::btnADDClick, 0, 1, 0, nullptr, 1},
                      ActionCase{"add1", &TimetableModel::btnADDClick, 1, 2, 0, nullptr, 1},
                      ActionCase{"add1023", &TimetableModel::btnADDClick, 1023, 1024, 0, nullptr, 1},
                      ActionCase{"add1024", &TimetableModel::btnADDClick, 1024, 1024, 0, nullptr, 0},
                      ActionCase{"edit0", &TimetableModel::btnEditClick, 0, 0, 0, nullptr, 0},
                      ActionCase{"edit1", &TimetableModel::btnEditClick, 1, 1, 0, nullptr, 1},
                      ActionCase{"edit1024", &TimetableModel::btnEditClick, 1024, 1024, 0, nullptr, 1},
                      ActionCase{"insert0", &TimetableModel::btnInsertClick, 0, 0, 0, nullptr, 0},
                      ActionCase{"insert1", &TimetableModel::btnInsertClick, 1, 2, 0, nullptr, 1},
                      ActionCase{"insert1023", &TimetableModel::btnInsertClick, 1023, 1024, 0, nullptr, 1},
                      ActionCase{"insert1024", &TimetableModel::btnInsertClick, 1024, 1024, 0, nullptr, 0},
                      ActionCase{"delete0", &TimetableModel::btnDelClick, 0, 0, 0, nullptr, 0},
                      ActionCase{"delete1", &TimetableModel::btnDelClick, 1, 0, 1, nullptr, 0},
                      ActionCase{"delete1023", &TimetableModel::btnDelClick, 1023, 1022, 1, nullptr, 0},
                      ActionCase{"delete1024", &TimetableModel::btnDelClick, 1024, 1023, 1, nullptr, 0},
                      ActionCase{"deleteAll0", &TimetableModel::btnDelAllClick, 0, 0, 0, nullptr, 0},
                      ActionCase{"deleteAll1", &TimetableModel::btnDelAllClick, 1, 0, 1, nullptr, 0},
                      ActionCase{"deleteAll1024", &TimetableModel::btnDelAllClick, 1024, 0, 1, nullptr, 0},
                      ActionCase{"copy0", &TimetableModel::btnKopiujClick, 0, 0, 0, nullptr, 0},
                      ActionCase{"copy1", &TimetableModel::btnKopiujClick, 1, 2, 1, nullptr, 0},
                      ActionCase{"copy1023", &TimetableModel::btnKopiujClick, 1023, 1024, 1, nullptr, 0},
                      ActionCase{"copy1024", &TimetableModel::btnKopiujClick, 1024, 1024, 1, nullptr, 0}),
    [](const ::testing::TestParamInfo<ActionCase>& param) { return std::string(param.param.name); });

// Right after open() row 1 is selected, so the new run goes in before K1 and K1..K1023 move to
// positions 2..1024. The editor is handed the clock's year, 2016.
TEST_F(TimetableModelTest, InsertBeforeTheFirstRunMovesEveryRunOneLater) {
  open(1023);
  editor_.answers.push_back(makeRun(5000));
  model_.btnInsertClick();
  EXPECT_EQ(code(1), "K5000");
  EXPECT_EQ(code(2), "K1");
  EXPECT_EQ(code(1024), "K1023");
  EXPECT_EQ(model_.listed().front(), 1);
  EXPECT_EQ(editor_.calls.front().year, 2016);
}

// Cell (column 1, row 10) holds K10, because the list follows position order after opening.
// K11..K1024 move up one, and slot 1024 is zeroed, including its per-day values, which makeRun had
// set to 1.
TEST_F(TimetableModelTest, DeleteFromAFullTableMovesTheLaterRunsUpAndClearsTheLastSlot) {
  open(1024);
  model_.sgSelectCell(1, 10);  // run K10
  boxes_.answers.push_back(MessageAnswer::Yes);
  model_.btnDelClick();
  ASSERT_EQ(boxes_.shown.size(), 1U);
  EXPECT_EQ(boxes_.shown[0].title, "Usuwam kurs");
  EXPECT_EQ(boxes_.shown[0].text, "Czy mam usunąć wybrany kurs?");
  EXPECT_EQ(boxes_.shown[0].icon, MessageIcon::Question);
  EXPECT_EQ(code(9), "K9");
  EXPECT_EQ(code(10), "K11");
  EXPECT_EQ(code(1023), "K1024");
  EXPECT_TRUE(rozklad_->slot(1024).numerkursu.empty());
  EXPECT_EQ(rozklad_->slot(1024).rok[0][0], 0);

  // The last run of a full table: only its slot is cleared.
  open(1024);
  model_.sgSelectCell(1, 1024);
  boxes_.answers.push_back(MessageAnswer::Yes);
  model_.btnDelClick();
  EXPECT_EQ(rozklad_->relacjacount, 1023);
  EXPECT_EQ(code(1023), "K1023");
  EXPECT_TRUE(rozklad_->slot(1024).numerkursu.empty());
}

// No box answers and no editor answers are queued. Each question therefore gets its no, and each
// editor call comes back cancelled (use false).
TEST_F(TimetableModelTest, AnsweringNoOrCancellingTheEditorChangesNothing) {
  open(3);
  const double before = rozklad_->aktualizacja;
  model_.btnDelClick();     // question answered no
  model_.btnDelAllClick();  // no
  model_.btnKopiujClick();  // no
  model_.btnADDClick();     // editor cancelled
  model_.btnEditClick();    // cancelled
  EXPECT_EQ(rozklad_->relacjacount, 3);
  EXPECT_EQ(rozklad_->aktualizacja, before);
  // Row 1 stays selected only because no action relisted the table.
  EXPECT_EQ(model_.RowSelected, 1);  // no rebuild happened
}

// After a relist nothing is selected. Edit and insert then show a prompt, copy asks its question
// first and prompts afterwards, and delete shows nothing at all.
TEST_F(TimetableModelTest, EveryRebuildClearsTheSelectionButACopySelectsTheCopy) {
  open(3);
  EXPECT_EQ(model_.RowSelected, 1);  // right after opening row 1 counts as selected
  editor_.answers.push_back(makeRun(7));
  model_.btnADDClick();
  EXPECT_EQ(model_.RowSelected, 0);
  model_.btnEditClick();
  ASSERT_FALSE(boxes_.shown.empty());
  EXPECT_EQ(boxes_.shown.back().text, "Proszę zaznaczyć pozycję do edycji.");
  model_.btnInsertClick();
  EXPECT_EQ(boxes_.shown.back().text, "Proszę zaznaczyć pozycję do edycji.");
  boxes_.answers.push_back(MessageAnswer::Yes);
  model_.btnKopiujClick();
  EXPECT_EQ(boxes_.shown.back().text, "Proszę zaznaczyć pozycję do skopiowania.");
  model_.btnDelClick();  // nothing selected: nothing, not even a question
  EXPECT_EQ(boxes_.shown.back().text, "Proszę zaznaczyć pozycję do skopiowania.");

  // K2 is copied to the end: 3 runs plus K7 make 4, so the copy becomes position 5 and stays
  // selected. Edit then opens the copy, and the answer K99 replaces it.
  model_.sgSelectCell(2, 2);
  boxes_.answers.push_back(MessageAnswer::Yes);
  model_.btnKopiujClick();
  EXPECT_EQ(code(5), "K2");
  EXPECT_EQ(model_.RowSelected, 5);
  editor_.answers.push_back(makeRun(99));
  model_.btnEditClick();  // opens the copy
  EXPECT_EQ(editor_.calls.back().code, "K2");
  EXPECT_EQ(code(5), "K99");
}

// Every run here is at bay 1, so filtering by bay 5 leaves row 1 without a run. Of the two yes
// answers only copy's question takes one; edit and delete show nothing.
TEST_F(TimetableModelTest, ARowWithoutARunDoesNothing) {
  open(2);
  model_.cbPeronChange(5);  // no run has bay 5: nothing listed
  ASSERT_TRUE(model_.listed().empty());
  model_.sgSelectCell(1, 1);
  boxes_.answers.assign(2, MessageAnswer::Yes);
  model_.btnEditClick();
  model_.btnDelClick();
  model_.btnKopiujClick();  // after its question
  EXPECT_EQ(rozklad_->relacjacount, 2);
  EXPECT_TRUE(editor_.calls.empty());
  ASSERT_EQ(boxes_.shown.size(), 1U);
  EXPECT_EQ(boxes_.shown[0].title, "Kopiuj kurs");
}

// Column 0 shows the position, so a double click there opens nothing; column 3 of row 2 opens K2.
TEST_F(TimetableModelTest, DoubleClickEditsOnlyOnARunCell) {
  open(2);
  model_.sgSelectCell(0, 2);  // the position column
  model_.sgDblClick();
  EXPECT_TRUE(editor_.calls.empty());
  model_.sgSelectCell(3, 2);
  model_.sgDblClick();
  ASSERT_EQ(editor_.calls.size(), 1U);
  EXPECT_EQ(editor_.calls[0].code, "K2");
}

// With the table emptied, the sort goes back to position order and the grid keeps one empty row
// under the header. positionAt(1) returns 0 because that row has no run.
TEST_F(TimetableModelTest, AnEmptyTableShowsShortHeadersAndSortsByPosition) {
  open(2);
  EXPECT_FALSE(model_.shortHeaders());
  model_.rbClick(cNazwa);
  EXPECT_EQ(model_.sortColumn(), cNazwa);
  boxes_.answers.push_back(MessageAnswer::Yes);
  model_.btnDelAllClick();
  EXPECT_TRUE(model_.shortHeaders());
  EXPECT_EQ(model_.sortColumn(), cLp);
  EXPECT_EQ(model_.gridRows(), 2);
  EXPECT_EQ(model_.positionAt(1), 0);
  editor_.answers.push_back(makeRun(1));
  model_.btnADDClick();
  EXPECT_EQ(model_.listed(), std::vector<int>{1});
  EXPECT_TRUE(model_.shortHeaders());  // stays short from then on
}

// Times are K1 12:50, K2 7:05, K3 9:00, so sorting by time gives K2, K3, K1 without touching the
// stamp. After K2 is moved to 23:00, the same column clicked again changes nothing. Only a click
// on another column first lets it sort again, giving K3, K1, K2.
TEST_F(TimetableModelTest, SortingKeepsTheTimeOfChangeAndTheChosenColumnIsNotSortedAgain) {
  open(3);
  rozklad_->slot(1).time = 12 * 60 + 50;
  rozklad_->slot(2).time = 7 * 60 + 5;
  rozklad_->slot(3).time = 9 * 60;
  const double before = rozklad_->aktualizacja;
  model_.rbClick(cCzas);
  EXPECT_EQ(code(1), "K2");  // 0705 < 0900 < 1250
  EXPECT_EQ(code(3), "K1");
  EXPECT_EQ(rozklad_->aktualizacja, before);
  rozklad_->slot(1).time = 23 * 60;  // chosen again: no new sort
  model_.rbClick(cCzas);
  EXPECT_EQ(code(1), "K2");
  model_.rbClick(cLp);  // by position: nothing moves
  EXPECT_EQ(code(1), "K2");
  model_.rbClick(cCzas);  // another column first, then this one again: sorts
  EXPECT_EQ(code(1), "K3");
}

// Index 3 is 2017 (2014 + 3), and the zeroed year takes K2 off bay 1 in 2017. The run filter alone
// still lists both runs. The bay filter relists by the new year, so only K1 stays, and a later add
// hands 2017 to the editor.
TEST_F(TimetableModelTest, AYearChangeAloneDoesNotRelist) {
  open(2);
  rozklad_->slot(2).rok[3].fill(0);  // K2 never goes in 2017
  model_.cRokChange(3);
  EXPECT_EQ(model_.LocalRok, 2017);
  model_.cbKursChange(static_cast<int>(KursFilter::Wszystkie));
  EXPECT_EQ(model_.listed().size(), 2U);
  model_.cbPeronChange(1);  // now listed by 2017
  EXPECT_EQ(model_.listed(), std::vector<int>{1});
  editor_.answers.push_back(makeRun(9));
  model_.btnADDClick();
  EXPECT_EQ(editor_.calls.back().year, 2017);
}

// Filters that list no run leave the header alone; only an empty timetable shows an empty row.
TEST_F(TimetableModelTest, NoListedRunLeavesOnlyTheHeaderRow) {
  // The grid keeps its header only; with both runs listed again it has 3 rows.
  open(2);
  model_.cbKursChange(static_cast<int>(KursFilter::Recznie));  // neither run has a manual day
  EXPECT_TRUE(model_.listed().empty());
  EXPECT_EQ(model_.gridRows(), 1);
  EXPECT_EQ(model_.positionAt(1), 0);
  model_.cbKursChange(static_cast<int>(KursFilter::Wszystkie));
  EXPECT_EQ(model_.gridRows(), 3);
}

// The clock's year is clamped to 2014..2020: 2010 gives 2014 and 2026 gives 2020. Each model gets
// its own clock and no editor.
TEST_F(TimetableModelTest, TheYearStaysInsideTheTables) {
  for (const auto& [year, expected] :
       std::vector<std::pair<int, int>>{{2010, 2014}, {2016, 2016}, {2026, 2020}}) {
    ManualClock clock{fromCivil(year, 6, 1)};
    const TimetableModel model(clock, boxes_, files_);
    EXPECT_EQ(model.LocalRok, expected) << year;
  }
}

// Both files hold 4 runs stamped 41000.5, but bad.zrk stores bay 12 for run 2, reported as 13
// against 1..9. The refused file leaves the 2 runs in place yet still relists, so nothing stays
// selected.
TEST_F(TimetableModelTest, ImportReplacesTheWholeTableOnlyWhenTheFileIsSoundAndAlwaysRelists) {
  const test::TempFolder dir;
  auto good = makeRozklad(4);
  good->aktualizacja = 41000.5;
  ASSERT_TRUE(SaveRozklad(dir.path() / "good.zrk", *good).ok());
  good->slot(2).peron = 12;
  ASSERT_TRUE(SaveRozklad(dir.path() / "bad.zrk", *good).ok());
  open(2);

  files_.paths.push_back((dir.path() / "bad.zrk").string());
  model_.btnLoadClick();
  ASSERT_EQ(boxes_.shown.size(), 1U);
  EXPECT_EQ(
      boxes_.shown[0].text,
      "Plik bad.zrk nie jest poprawnym plikiem rozkładu jazdy: kurs 2: stanowisko 13 poza zakresem 1..9. "
      "Rozkład jazdy nie został zmieniony.");
  EXPECT_EQ(rozklad_->relacjacount, 2);
  EXPECT_EQ(model_.RowSelected, 0);  // relisted all the same

  // No new box is shown, and the loaded table keeps its own stamp rather than the clock's.
  files_.paths.push_back((dir.path() / "good.zrk").string());
  model_.btnLoadClick();
  EXPECT_EQ(boxes_.shown.size(), 1U);
  EXPECT_EQ(rozklad_->relacjacount, 4);
  EXPECT_EQ(rozklad_->aktualizacja, 41000.5);  // the file's own time of change
  EXPECT_EQ(model_.listed().size(), 4U);
}

// A folder path cannot be opened as a file, so the save fails. The message starts with the path
// followed by " (", and nothing is created in the folder.
TEST_F(TimetableModelTest, AFailedExportNamesTheFileAndTheCause) {
  const test::TempFolder dir;
  open(2);
  files_.paths.push_back(dir.path().string());  // a folder: cannot be written as a file
  model_.btnSaveClick();
  ASSERT_EQ(boxes_.shown.size(), 1U);
  EXPECT_EQ(boxes_.shown[0].text.rfind("Nie potrafię zapisać pliku " + dir.path().string() + " (", 0), 0U);
  EXPECT_EQ(
      std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()),
      0);

  // The second save succeeds without a box, and reading the file back gives the 2 runs.
  files_.paths.push_back((dir.path() / "plan.zrk").string());
  model_.btnSaveClick();
  EXPECT_EQ(boxes_.shown.size(), 1U);
  auto back = std::make_unique<sRozklad>();
  ASSERT_TRUE(LoadRozklad(dir.path() / "plan.zrk", *back).ok());
  EXPECT_EQ(back->relacjacount, 2);
}

// The position column shows the position passed in (17), not one from the run. Minutes since
// midnight show as H:MM, and the stored bay 3 shows as 4.
TEST_F(TimetableModelTest, CellTextsFollowTheColumns) {
  srelacja r = makeRun(3, 4, 7 * 60 + 5);
  r.text_from.setUtf8("Łódź");
  EXPECT_EQ(cellText(r, 17, cLp), "17");
  EXPECT_EQ(cellText(r, 17, cNazwa), "K3");
  EXPECT_EQ(cellText(r, 17, cCzas), "7:05");
  EXPECT_EQ(cellText(r, 17, cPeron), "4");
  EXPECT_EQ(cellText(r, 17, cWyjazd), "Łódź");
  // 1500 minutes is shown as 25:00 rather than wrapped to 1:00.
  r.time = 1500;  // an old file's departure after midnight
  EXPECT_EQ(cellText(r, 17, cCzas), "25:00");
}

}  // namespace
}  // namespace pelorin

/*
 * The run editor dialog: it places its controls by pixel, loads a run into them, runs modally and
 * reads the controls back into the run it returns. `ukRelacja` is the working run, `rok_` the year
 * the day grid shows, `loading_` mutes the change handlers while controls are filled from code,
 * and `TabCnt` is the position in the focus cycle that TAB follows. Rule boxes, the bay and the
 * year each rewrite the working run where needed and redraw the grid through `CreateSG`. An
 * application-wide key filter is installed only for the length of one `open`, and `finish` or the
 * close box sets the run's `use` flag.
 */
#include "editors/run_editor.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QValidator>

#include "core/cp1250.h"
#include "core/day_rule.h"
#include "editors/day_grid.h"
#include "editors/qt_colour.h"
#include "editors/run_editor_model.h"
#include "platform/window_caption.h"
#include "platform/window_keys.h"

namespace pelorin {
namespace {

// The rule fields of a run, in the order of the rule boxes.
constexpr std::array<Bool8 srelacja::*, 13> ruleFields{
    &srelacja::cbPon,    &srelacja::cbWt,     &srelacja::cbSr,     &srelacja::cbCz,     &srelacja::cbPt,
    &srelacja::cbSob,    &srelacja::cbNd,     &srelacja::cbSwieto, &srelacja::cbSzkola, &srelacja::cbFerieA,
    &srelacja::cbFerieB, &srelacja::cbFerieC, &srelacja::cbFerieD};
// Object names of the rule boxes, matched by index with `ruleFields`, `ruleCaptions` and
// `ruleDefaults`; all four arrays must keep the same order.
constexpr std::array<const char*, 13> ruleNames{"cbPon",    "cbWt",     "cbSr",     "cbCz",     "cbPt",
                                                "cbSob",    "cbNd",     "cbSwieto", "cbSzkola", "cbFerieA",
                                                "cbFerieB", "cbFerieC", "cbFerieD"};
constexpr std::array<const char*, 13> ruleCaptions{
    "Poniedziałki",
    "Wtorki",
    "Środy",
    "Czwartki",
    "Piątki",
    "Soboty",
    "Niedziele",
    "Święta",
    "Dni wolne od szkoły",
    "A: dolnośląskie, mazowieckie, opolskie, zachodniopomorskie",
    "B: podlaskie, warmińsko-mazurskie",
    "C: lubelskie, łódzkie, podkarpackie, pomorskie, śląskie",
    "D: kujawsko-pomorskie, lubuskie, małopolskie, świętokrzyskie, wielkopolskie"};
// Defaults of a new run: Monday to Friday, groups A, B and D.
constexpr std::array<bool, 13> ruleDefaults{true,  true,  true, true, true,  false, false,
                                            false, false, true, true, false, true};

// The stored texts are single-byte Windows-1250: characters the code page lacks never get in.
class Cp1250Validator final : public QValidator {
 public:
  using QValidator::QValidator;
  // Walks the text by code point and keeps only those `cp1250::fromUnicode` accepts, so the edit
  // repairs its text instead of rejecting it. For "aXb" with X unmapped and pos 3, kept is "ab",
  // removedBeforePos is 1 and pos becomes 2.
  State validate(QString& input, int& pos) const override {
    QString kept;
    int removedBeforePos = 0;
    int i = 0;
    for (const char32_t cp : input.toUcs4()) {
      // A code point above 0xFFFF is two UTF-16 units (a surrogate pair), so `i` and `pos` are
      // counted in the same units as the QString.
      const int units = cp > 0xFFFF ? 2 : 1;
      if (cp1250::fromUnicode(cp)) {
        kept += QString::fromUcs4(&cp, 1);
      } else if (i < pos) {
        // Only removals before the cursor shift it; those after it leave `pos` where it was.
        removedBeforePos += units;
      }
      i += units;
    }
    // `kept` is built only from characters of `input`, so a size difference means something was
    // removed; otherwise the text and cursor are left alone.
    if (kept.size() != input.size()) {
      input = kept;
      pos = std::max(0, pos - removedBeforePos);
    }
    return Acceptable;
  }
};

// The cue of an edit: shown while it is empty and not focused.
constexpr const char* cueProperty = "pelorinCue";

// Shared by the rules tab's caption and the day grid's accessible name.
constexpr const char* kDaysCaption = "Określ dni w których kursuje autobus";

// The window places its controls by pixel, as they were drawn.
QLabel* addLabel(const QString& text, QWidget* parent, int x, int y, int w) {
  auto* l = new QLabel(text, parent);
  l->setAccessibleName(text);
  // Every label is 20 pixels high; its accessible name is its text.
  l->setGeometry(x, y, w, 20);
  return l;
}

// Up to 20 items show before the list scrolls; the hour list has 25 and the minute list 61.
QComboBox* addCombo(QWidget* parent, const char* name, const QStringList& items, int x, int y, int w) {
  auto* c = named(new QComboBox(parent), name);
  c->addItems(items);
  c->setMaxVisibleItems(20);
  c->setGeometry(x, y, w, 22);
  return c;
}

// An edit with its cue. Its clicks and focus changes reach `filter`: a click moves the focus
// cycle to it, and the cue shows while it is empty and not focused.
QLineEdit* addEdit(QWidget* parent, const char* name, const char* cue, int maxLength, int x, int y, int w,
                   QObject* filter) {
  // The cue is also kept in a property because `eventFilter` clears the placeholder on focus in
  // and restores it from that property on focus out.
  auto* e = named(new QLineEdit(parent), name, QString::fromUtf8(cue));
  e->setPlaceholderText(QString::fromUtf8(cue));
  e->setProperty(cueProperty, QString::fromUtf8(cue));
  e->setMaxLength(maxLength);
  // The validator is parented to the edit, so it is destroyed with it.
  e->setValidator(new Cp1250Validator(e));
  e->setGeometry(x, y, w, 22);
  e->installEventFilter(filter);
  return e;
}

}  // namespace

// One `srelacja` is allocated here and reused by every opening.
TFormEdytorKursu::TFormEdytorKursu(const Clock& clock, MessageBoxes& boxes,
                                   std::function<void(int year, int month)> openCalendar, QWidget* parent)
    : QDialog(parent),
      clock_(clock),
      boxes_(boxes),
      openCalendar_(std::move(openCalendar)),
      ukRelacja(std::make_unique<srelacja>()) {
  setObjectName(QStringLiteral("TFormEdytorKursu"));
  setWindowTitle(QStringLiteral("Edycja kursu autobusu"));
  nameAfterCaption(this);
  setModal(true);
  setFixedSize(476, 626);
  setFont(pointFont(FontFace::Tahoma, 8));
  buildLayout();
  // The year of the clock at creation; from then on the year last chosen in `cRok`, which every
  // opening shows again.
  loading_ = true;
  // `loading_` stops the `cRok` handler from drawing a grid before any run is loaded;
  // `ClampRokYear` keeps the clock's year inside the list, and `rok_` is then set by hand because
  // the handler was skipped.
  cRok->setCurrentIndex(ClampRokYear(clock_.civilNow().year) - RokFirst);
  loading_ = false;
  rok_ = RokFirst + cRok->currentIndex();
}

TFormEdytorKursu::~TFormEdytorKursu() {
  // Removes the application filter if the dialog is destroyed while an opening's hook is still
  // installed.
  if (hooked_) qApp->removeEventFilter(this);
}

// `wire` comes last because it connects to controls every earlier step creates, the day grid
// included.
void TFormEdytorKursu::buildLayout() {
  buildDeparture();
  buildBasicsGroup();
  buildPlacesGroup();
  buildRemarksGroup();
  buildRulesTab();
  buildButtons();
  buildDayGrid();
  // These combos are not made by `addEdit`, so they get the filter here; clicks on `cPeron` then
  // set the focus position.
  for (QWidget* w : {static_cast<QWidget*>(cPeron), static_cast<QWidget*>(cTyp)}) w->installEventFilter(this);
  wire();
}

// The departure's hour and minute, and the year, over the groups. Each label names its control to
// a screen reader too; the hour and the minute are heard as the departure's hour and minute.
void TFormEdytorKursu::buildDeparture() {
  // Each list ends with a "-" item after its numbers; minutes are zero-padded, so 5 shows as "05".
  QStringList hours, minutes, years;
  for (int h = 0; h < 24; ++h) hours << QString::number(h);
  hours << QStringLiteral("-");
  for (int m = 0; m < 60; ++m) minutes << QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'));
  minutes << QStringLiteral("-");
  for (int y = RokFirst; y < RokFirst + RokCount; ++y) years << QString::number(y);

  // The label shows "Przyjazd / odjazd" while the two combos are heard as the departure's hour and
  // minute.
  const QString departure = QStringLiteral("Przyjazd / odjazd");
  QLabel* hourLabel = addLabel(departure, this, 8, 10, 100);
  cHour = addCombo(this, "cHour", hours, 110, 9, 50);
  cHour->setAccessibleName(QStringLiteral("Godzina odjazdu"));
  hourLabel->setBuddy(cHour);
  QLabel* minuteLabel = addLabel(QStringLiteral(":"), this, 164, 10, 8);
  minuteLabel->setAccessibleName(departure);
  cMin = addCombo(this, "cMin", minutes, 172, 9, 50);
  cMin->setAccessibleName(QStringLiteral("Minuta odjazdu"));
  minuteLabel->setBuddy(cMin);
  // `cRok` is created inside the `setBuddy` argument, so it exists before the constructor selects
  // its year.
  addLabel(QStringLiteral("Rok:"), this, 330, 10, 30)
      ->setBuddy(cRok = addCombo(this, "cRok", years, 362, 9, 70));
}

void TFormEdytorKursu::buildBasicsGroup() {
  QStringList bays, types;
  // Bays are listed from 1, so item index = bay − 1; calls that need the bay number pass index +
  // 1.
  for (int b = 1; b <= PeronCount; ++b) bays << QString::number(b);
  for (int t = 0; t < RunTypeCount; ++t) types << qs(RunTypeLabel(t));

  auto* podstawy = named(new QGroupBox(QStringLiteral("Podstawy kursu"), this), "gbPodstawy",
                         QStringLiteral("Podstawy kursu"));
  // Wide enough for the longest run type, "komunikacja miejska", in the window's Tahoma.
  podstawy->setGeometry(8, 38, 220, 110);
  QLabel* nameLabel = addLabel(QStringLiteral("Nazwa"), podstawy, 8, 20, 64);
  // The name edit takes 16 characters, the place edits 40 and the remark 128.
  eKurs = addEdit(podstawy, "eKurs", "symbol", 16, 74, 20, 138, this);
  // `addEdit` named it after its cue; the label's text replaces that here.
  eKurs->setAccessibleName(nameLabel->text());  // its label, not its cue
  nameLabel->setBuddy(eKurs);
  QLabel* bayLabel = addLabel(QStringLiteral("Stanowisko"), podstawy, 8, 50, 64);
  cPeron = addCombo(podstawy, "cPeron", bays, 74, 50, 138);
  bayLabel->setBuddy(cPeron);
  QLabel* typeLabel = addLabel(QStringLiteral("Rodzaj kursu"), podstawy, 8, 80, 64);
  cTyp = addCombo(podstawy, "cTyp", types, 74, 80, 138);
  typeLabel->setBuddy(cTyp);
}

void TFormEdytorKursu::buildPlacesGroup() {
  auto* miejsca = named(new QGroupBox(QStringLiteral("Miejscowości (z, przez,przez,do)"), this),
                        "gbMiejscowosci", QStringLiteral("Miejscowości (z, przez,przez,do)"));
  miejsca->setGeometry(234, 38, 234, 110);
  eZ = addEdit(miejsca, "eZ", "z miejscowości", 40, 8, 18, 218, this);
  ePrzez1 = addEdit(miejsca, "ePrzez1", "przez miejscowość (1)", 40, 8, 40, 218, this);
  ePrzez2 = addEdit(miejsca, "ePrzez2", "przez miejscowość (2)", 40, 8, 62, 218, this);
  eDo = addEdit(miejsca, "eDo", "miejscowość docelowa", 40, 8, 84, 218, this);
}

void TFormEdytorKursu::buildRemarksGroup() {
  auto* uwagi = named(new QGroupBox(QStringLiteral("Uwagi"), this), "gbUwagi", QStringLiteral("Uwagi"));
  uwagi->setGeometry(8, 150, 460, 48);
  eUwagi = addEdit(uwagi, "eUwagi", "dodaj uwagę do kursu autobusu", 128, 8, 18, 444, this);
}

// The tab of the rule boxes: the days of the week, holidays, school days off and the four groups
// of the winter holidays. A box changed by hand redraws the year's days.
void TFormEdytorKursu::buildRulesTab() {
  // The tab holds the 13 rule boxes, and the day grid below shows their effect.
  tabs_ = named(new QTabWidget(this), "pcKursy");
  tabs_->setGeometry(8, 202, 460, 170);
  const QString daysCaption = QString::fromUtf8(kDaysCaption);
  tsKursy = named(new QWidget, "tsKursy", daysCaption);
  // Focusable so the tab can take its place in the focus cycle.
  tsKursy->setFocusPolicy(Qt::StrongFocus);
  tabs_->addTab(tsKursy, daysCaption);
  QFont small = font();
  small.setPointSizeF(6.8);
  for (std::size_t i = 0; i < rules_.size(); ++i) {
    const QString caption = QString::fromUtf8(ruleCaptions[i]);
    auto* box = named(new QCheckBox(caption, tsKursy), ruleNames[i], caption);
    // Boxes 0–6 (days) form the left column and 7–8 (holidays, school days off) the middle one;
    // 9–12 (the holiday groups) sit below the "Ferie zimowe" label in a smaller font, e.g. box 10
    // at y = 64 + 1·19 = 83.
    if (i < 7)
      box->setGeometry(8, 4 + static_cast<int>(i) * 19, 100, 18);
    else if (i < 9)
      box->setGeometry(100, 4 + static_cast<int>(i - 7) * 19, 200, 18);
    else
      box->setGeometry(92, 64 + static_cast<int>(i - 9) * 19, 362, 18), box->setFont(small);
    rules_[i] = box;
    // Ignored while `loading_` so filling the boxes from a run doesn't write back per box; a
    // change by hand copies all boxes into the run and redraws.
    connect(box, &QCheckBox::toggled, this, [this] {
      if (loading_) return;
      rulesFromBoxes();
      CreateSG();
    });
  }
  addLabel(QStringLiteral("Ferie zimowe"), tsKursy, 100, 44, 200);
}

void TFormEdytorKursu::buildButtons() {
  btnZapisz = named(new QPushButton(QStringLiteral("Zapisz"), this), "btnZapisz", QStringLiteral("Zapisz"));
  // While an opening's key hook is installed it swallows Return and Enter, so the default flag
  // does not save on those keys.
  btnZapisz->setDefault(true);
  btnZapisz->setGeometry(8, 378, 108, 25);
  btnAnuluj = named(new QPushButton(QStringLiteral("Anuluj"), this), "btnAnuluj", QStringLiteral("Anuluj"));
  btnAnuluj->setGeometry(122, 378, 108, 25);
  btnWyczysc = named(new QPushButton(QStringLiteral("Usuń ręczne zmiany"), this), "btnWyczysc",
                     QStringLiteral("Usuń ręczne zmiany"));
  btnWyczysc->setGeometry(236, 378, 124, 25);
  btnKalendarz =
      named(new QPushButton(QStringLiteral("Kalendarz"), this), "btnKalendarz", QStringLiteral("Kalendarz"));
  btnKalendarz->setGeometry(366, 378, 102, 25);
}

void TFormEdytorKursu::buildDayGrid() {
  sg = new TDayGrid(this);
  sg->setAccessibleName(
      QString::fromUtf8(kDaysCaption));  // the days the run goes, as the rules above give them
  sg->setGeometry(8, 410, 460, 208);
  tabLeavesGrid(*sg);  // TAB itself is the key hook's; the grid shows when it has the focus
}

void TFormEdytorKursu::wire() {
  // Every hour or minute change re-checks whether Save is enabled; a pick by the operator also
  // moves the focus position to that combo.
  connect(cHour, &QComboBox::currentIndexChanged, this, [this] { TestEditEnd(); });
  connect(cMin, &QComboBox::currentIndexChanged, this, [this] { TestEditEnd(); });
  connect(cHour, &QComboBox::activated, this, [this] { TabCnt = aCHour; });
  connect(cMin, &QComboBox::activated, this, [this] { TabCnt = aCMin; });
  // Index −1 and changes made while loading are ignored; otherwise the grid is rebuilt for the
  // chosen year, which the next opening keeps.
  connect(cRok, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (loading_ || index < 0) return;
    rok_ = RokFirst + index;
    CreateSG();
  });
  // Only a different item is a change: picking the shown bay again must not move the year's
  // manual bays onto it, nor picking the shown type again replace a typed run code.
  connect(cPeron, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!loading_ && index >= 0) cPeronChange(index);
  });
  // `MakeNameKurs` reads the combo's current text, which already shows the new type before the
  // run's `typ` is updated.
  connect(cTyp, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (loading_ || index < 0) return;
    MakeNameKurs();
    ukRelacja->typ = static_cast<std::uint8_t>(index);
  });
  connect(eKurs, &QLineEdit::textChanged, this, [this] { TestEditEnd(); });
  // The destination feeds both the generated run code and the Save check, which needs a non-empty
  // destination.
  connect(eDo, &QLineEdit::textChanged, this, [this] {
    MakeNameKurs();
    TestEditEnd();
  });
  connect(ePrzez1, &QLineEdit::textChanged, this, [this] {
    TabCnt = aEPrzez1;
    TestEditEnd();
  });
  connect(ePrzez2, &QLineEdit::textChanged, this, [this] { TestEditEnd(); });
  connect(btnZapisz, &QPushButton::clicked, this, [this] { finish(true); });
  connect(btnAnuluj, &QPushButton::clicked, this, [this] { finish(false); });
  connect(btnWyczysc, &QPushButton::clicked, this, [this] { btnWyczyscClick(); });
  // The calendar opens on the clock's current year and month, not on `cRok`; nothing happens
  // without a callback.
  connect(btnKalendarz, &QPushButton::clicked, this, [this] {
    const CivilTime now = clock_.civilNow();
    if (openCalendar_) openCalendar_(now.year, now.month);
  });
  // A double click on a day cell goes to `sgDblClick` for a manual override.
  connect(sg, &TDayGrid::cellDoubleClicked, this, [this](int row, int col) { sgDblClick(row, col); });
}

// TAB order of the window; `TabCnt` and the `a…` positions index this array.
std::array<QWidget*, 13> TFormEdytorKursu::focusCycle() const {
  return {cHour, cMin, cPeron, cTyp, eZ, ePrzez1, ePrzez2, eDo, eUwagi, tsKursy, eKurs, btnAnuluj, btnZapisz};
}

// The year handed in is not shown: the grid is built for the year chosen in `cRok`, which keeps
// the operator's last choice between openings.
srelacja TFormEdytorKursu::DodajKurs(int /*lRok*/, const srelacja& /*myRelacja*/) { return open(nullptr); }

// The caller's run is copied into `ukRelacja` in `open`, so the caller's copy stays unchanged.
srelacja TFormEdytorKursu::EdytujKurs(int /*lRok*/, const srelacja& myRelacja) { return open(&myRelacja); }

srelacja TFormEdytorKursu::open(const srelacja* existing) {
  // Editing starts on the day grid; a new run resets the position to −1 and steps the focus from
  // there.
  if (existing) {
    sg->setFocus();
  } else {
    TabCnt = -1;
    focusStep();
  }
  // The key hook lives exactly as long as this opening.
  struct Hook {
    TFormEdytorKursu* form;
    explicit Hook(TFormEdytorKursu* f) : form(f) {
      qApp->installEventFilter(form);
      form->hooked_ = true;
    }
    ~Hook() {
      qApp->removeEventFilter(form);
      form->hooked_ = false;
    }
  } hook(this);

  // With `loading_` set, the year, bay, type and rule handlers neither rewrite the run nor redraw
  // per control; a single `CreateSG` follows once loading ends.
  loading_ = true;
  rok_ = RokFirst + cRok->currentIndex();
  if (existing)
    *ukRelacja = *existing;
  else
    WyczyscRelacja();
  RelacjaToKurs();
  loading_ = false;
  CreateSG();
  // A new run's departure is set to the "-" items after loading ends, so their change handlers
  // re-run the Save check.
  if (!existing) {
    cHour->setCurrentIndex(NoHourItem);
    cMin->setCurrentIndex(NoMinuteItem);
  }
  TestEditEnd();
  // `exec` blocks until the window closes; the controls are read back whatever the outcome, so a
  // cancelled run still carries the edits and only `use` tells them apart.
  exec();
  KursToRelacja();
  // Save starts disabled at the next opening until `TestEditEnd` enables it.
  btnZapisz->setEnabled(false);
  return *ukRelacja;
}

// Clears the controls, sets the rule boxes to the defaults, then resets the run and copies those
// boxes back so the reset doesn't lose them.
void TFormEdytorKursu::WyczyscRelacja() {
  cHour->setCurrentIndex(0);
  cMin->setCurrentIndex(0);
  for (QLineEdit* e : {eKurs, eZ, ePrzez1, ePrzez2, eDo, eUwagi}) e->clear();
  cPeron->setCurrentIndex(0);
  for (std::size_t i = 0; i < rules_.size(); ++i) rules_[i]->setChecked(ruleDefaults[i]);
  *ukRelacja = srelacja{};
  rulesFromBoxes();
}

void TFormEdytorKursu::rulesFromBoxes() {
  // Box i is written to the field `ruleFields[i]` points at.
  for (std::size_t i = 0; i < rules_.size(); ++i) (*ukRelacja).*ruleFields[i] = rules_[i]->isChecked();
}

void TFormEdytorKursu::RelacjaToKurs() {
  srelacja& r = *ukRelacja;
  for (std::size_t i = 0; i < rules_.size(); ++i) rules_[i]->setChecked(r.*ruleFields[i]);
  // A type outside the list (an old or foreign file) shows no item and is kept as it is.
  cTyp->setCurrentIndex(r.typ < RunTypeCount ? r.typ : -1);
  // `ItemsOf` turns the stored time into the hour and minute item indexes.
  const DepartureItems items = ItemsOf(r.time);
  cHour->setCurrentIndex(items.hour);
  cMin->setCurrentIndex(items.minute);
  eKurs->setText(qs(r.numerkursu.utf8()));
  eZ->setText(qs(r.text_from.utf8()));
  ePrzez1->setText(qs(r.przez1.utf8()));
  ePrzez2->setText(qs(r.przez2.utf8()));
  eDo->setText(qs(r.text_to.utf8()));
  eUwagi->setText(qs(r.uwagi.utf8()));
  // A stored bay beyond the list shows as the last bay.
  cPeron->setCurrentIndex(std::min<int>(r.peron, PeronCount - 1));
  // When a code can be generated it replaces the run name just loaded into `eKurs`.
  MakeNameKurs();
}

void TFormEdytorKursu::KursToRelacja() {
  srelacja& r = *ukRelacja;
  rulesFromBoxes();
  // With no type item shown (index −1) the stored `typ` stays as it was.
  if (cTyp->currentIndex() >= 0) r.typ = static_cast<std::uint8_t>(cTyp->currentIndex());
  // `DepartureOf` derives the time and the `timebefore`/`timeafter` fields from the two item
  // indexes.
  const DepartureFields d = DepartureOf(cHour->currentIndex(), cMin->currentIndex());
  r.time = d.time;
  r.timebefore = d.timebefore;
  r.timeafter = d.timeafter;
  r.numerkursu.setUtf8(eKurs->text().toStdString());
  r.text_from.setUtf8(eZ->text().toStdString());
  r.przez1.setUtf8(ePrzez1->text().toStdString());
  r.przez2.setUtf8(ePrzez2->text().toStdString());
  r.text_to.setUtf8(eDo->text().toStdString());
  r.uwagi.setUtf8(eUwagi->text().toStdString());
  // With no bay selected, index −1 is stored as bay index 0.
  r.peron = static_cast<std::uint8_t>(std::max(cPeron->currentIndex(), 0));
}

// Generates a run code from the destination, the bay number and the type's text, and writes it
// only when one is returned.
void TFormEdytorKursu::MakeNameKurs() {
  if (const auto code = pelorin::MakeNameKurs(eDo->text().toStdString(), cPeron->currentIndex() + 1,
                                              cTyp->currentText().toStdString()))
    eKurs->setText(qs(*code));
}

// Save is enabled only when `pelorin::TestEditEnd` accepts the destination's emptiness and the two
// departure items.
void TFormEdytorKursu::TestEditEnd() {
  btnZapisz->setEnabled(
      pelorin::TestEditEnd(eDo->text().isEmpty(), cHour->currentIndex(), cMin->currentIndex()));
}

// The grid is rebuilt from the working run for the shown year and bay number.
void TFormEdytorKursu::CreateSG() { sg->setRows(BuildDayGrid(*ukRelacja, rok_, cPeron->currentIndex() + 1)); }

void TFormEdytorKursu::focusStep() {
  TabCnt = NextTabPosition(TabCnt);
  // On a disabled Save, `TabCnt` still points at it but the focus stays put; the next TAB
  // continues from there.
  if (TabCnt == abtnZapisz && !btnZapisz->isEnabled()) return;
  focusCycle()[static_cast<std::size_t>(TabCnt)]->setFocus(Qt::TabFocusReason);
}

void TFormEdytorKursu::cPeronChange(int index) {
  // Moves the year's bay data to the new bay number, then regenerates the code and the grid.
  ChangeBay(*ukRelacja, rok_, index + 1);
  MakeNameKurs();
  CreateSG();
}

void TFormEdytorKursu::btnWyczyscClick() {
  // Counts the manual day changes for the shown year only; with none, an information box is shown
  // and nothing changes.
  const int count = CountManualDays(*ukRelacja, rok_);
  if (count == 0) {
    boxes_.show("Informacja", NoManualChangesText(), MessageIcon::None, MessageButtons::Ok);
    return;
  }
  if (!boxes_.ask("Zapytanie", RemoveManualChangesQuestion(count, rok_))) return;
  ClearManualDays(*ukRelacja, rok_);
  CreateSG();
}

void TFormEdytorKursu::sgDblClick(int row, int col) {
  const auto& rows = sg->rows();
  // Row 0 is the header, so grid row 1 maps to `rows[0]`; rows outside the list are ignored.
  if (row < 1 || row > static_cast<int>(rows.size())) return;
  const DayGridRow clicked = rows[static_cast<std::size_t>(row - 1)];
  // The override returns whether the grid needs redrawing, a hint box, or nothing.
  switch (ApplyOverride(*ukRelacja, rok_, clicked, col, cPeron->currentIndex() + 1)) {
    case OverrideResult::Changed:
      CreateSG();
      break;
    case OverrideResult::Hint:
      boxes_.show(QGuiApplication::applicationDisplayName().toStdString(), DayGridHintText(),
                  MessageIcon::None, MessageButtons::Ok);
      break;
    case OverrideResult::Nothing:
      break;
  }
}

void TFormEdytorKursu::finish(bool use) {
  // `use` is set before closing so the run `open` returns carries the choice.
  ukRelacja->use = use;
  if (use)
    accept();
  else
    reject();
}

void TFormEdytorKursu::closeEvent(QCloseEvent* event) {
  // The close box cancels like "Anuluj": a half-edited run is never stored behind the operator.
  ukRelacja->use = false;
  QDialog::closeEvent(event);
}

// Receives the application-wide events while an opening hooks them, and the events of the edits
// and the two combos that install it.
bool TFormEdytorKursu::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  switch (event->type()) {
    case QEvent::KeyPress: {
      // The hook: TAB, ENTER and ESC typed in this window (not in the calendar it opened).
      if (!hooked_ || !widget || widget->window() != this) break;
      const int key = static_cast<QKeyEvent*>(event)->key();
      // TAB and Shift+TAB both step forward through the cycle.
      if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        focusStep();
        return true;
      }
      // Return and Enter are consumed so they neither save nor trigger the default button.
      if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
      // ESC cancels the same way as "Anuluj".
      if (key == Qt::Key_Escape) {
        finish(false);
        return true;
      }
      break;
    }
    case QEvent::MouseButtonPress: {
      // Clicking one of these controls moves the focus cycle to its position; clicks elsewhere
      // leave `TabCnt` alone.
      static const std::array<std::pair<const char*, int>, 7> positions{{{"cPeron", aCPeron},
                                                                         {"eZ", aEZ},
                                                                         {"ePrzez1", aEPrzez1},
                                                                         {"ePrzez2", aEPrzez2},
                                                                         {"eDo", aEDo},
                                                                         {"eUwagi", aEUwagi},
                                                                         {"eKurs", aEKurs}}};
      if (!widget || widget->window() != this) break;
      for (const auto& [name, position] : positions)
        if (widget->objectName() == QLatin1String(name)) TabCnt = position;
      break;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      // Only edits with a stored cue are handled: focus in hides the cue, focus out restores it.
      if (auto* e = qobject_cast<QLineEdit*>(watched); e && e->property(cueProperty).isValid())
        e->setPlaceholderText(event->type() == QEvent::FocusIn ? QString()
                                                               : e->property(cueProperty).toString());
      break;
    default:
      break;
  }
  // Every event passes on to the dialog's normal handling unless it was consumed above.
  return QDialog::eventFilter(watched, event);
}

}  // namespace pelorin

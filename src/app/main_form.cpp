/*
 * Builds the main window and keeps it in step with the station: a row of clickable info labels and
 * a refresh button, nine bay groups (a page combo and a preview each), two hall previews, a hidden
 * log, a menu bar and a pop-up shared by every preview. The constructor builds the widgets, copies
 * the station's earlier log lines and then attaches the window to the station as its view and as
 * the console bridge's window; the destructor detaches both before any widget goes. Menu items,
 * label clicks and the exit question run inside runGuarded, which passes failures to reportStep_.
 * The other windows open through the hooks, with this window moved out of the always-on-top band
 * while they are open. A close asks the exit question once, and exitProgram stops the station and
 * saves the settings only once, however the close came about.
 */
#include "app/main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cstdint>

#include "app/console_bridge.h"
#include "platform/window_caption.h"
#include "platform/window_fonts.h"
#include "platform/window_placement.h"
#include "station/supervision.h"

namespace pelorin {
namespace {

// The combo's item index is the page number: the index goes to setBayPage, and settingsRead sets
// it back from ShowType, so the order here must match those numbers (0 is "Pusty").
const QStringList kPages = {QStringLiteral("Pusty"), QStringLiteral("Zegar"), QStringLiteral("Data i czas"),
                            QStringLiteral("Pogoda"), QStringLiteral("Najbliższy kurs")};

// Once the log holds more lines than this, the oldest are dropped from the top.
constexpr int kLogLines = 2000;  // lines the hidden log shows

// A group box of the row over the previews, holding the label that shows its value.
ClickLabel* addInfoGroup(QWidget* window, QHBoxLayout& row, const QString& caption, const QString& name,
                         const QString& hint) {
  // Each widget is parented to the one above it, so the window owns and frees all of them; the
  // label shows "---" until its first value arrives.
  auto* box = new QGroupBox(caption, window);
  auto* l = new QVBoxLayout(box);
  auto* label = new ClickLabel(QStringLiteral("---"), box);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignCenter);
  label->setToolTip(hint);
  label->setMinimumWidth(110);
  l->addWidget(label);
  row.addWidget(box);
  return label;
}

}  // namespace

// The base handling runs first, then clicked is emitted on every press of any button, the right
// one included, and not on the release.
void ClickLabel::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
  emit clicked();
}

// buildLayout must run before buildMenus: buildMenus puts the menu bar into layout(), which is the
// root layout that buildLayout creates.
TMainForm::TMainForm(MainWindowStation& station, MainFormHooks hooks, QWidget* parent)
    : QWidget(parent), station_(station), hooks_(std::move(hooks)) {
  setWindowTitle(station_.caption());
  nameAfterCaption(this);
  // A title bar with the system menu and the close box only, always on top.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);

  buildLayout();
  buildMenus();
  // These are the lines the station logged before this window existed; lines after the attach
  // arrive through logAppended.
  for (const QString& line : station_.logLines()) Memo2->appendPlainText(line);
  viewAttached_ = station_.attachView(*this);

  // The remote console pictures and drives this window; its lines go to the station's log.
  consoleBridge_ = std::make_unique<ConsoleBridge>(*this, station_.handover(), station_.consoleLog());
  consoleAttached_ = station_.attachConsoleWindow(*consoleBridge_);
}

TMainForm::~TMainForm() {
  // Detached before the widgets go: a console call still inside the window ends first.
  consoleAttached_.reset();
  viewAttached_.reset();
}

// Bays 1 to 9 only, so element 0 of ccPeron is never read; the blocker keeps the combo's change
// signal from sending the page straight back through setBayPage.
void TMainForm::settingsRead() {
  for (int n = 1; n <= 9; ++n) {
    const QSignalBlocker block(ccPeron[static_cast<std::size_t>(n)]);
    ccPeron[static_cast<std::size_t>(n)]->setCurrentIndex(
        station_.buffers().LEDS[static_cast<std::size_t>(n)].ShowType);
  }
  makePreviews();
}

// Maps each info label to its widget; a value outside the six cases gives nullptr.
ClickLabel* TMainForm::label(InfoLabel which) const {
  switch (which) {
    case InfoLabel::Internet:
      return lInternet;
    case InfoLabel::Wilgoc:
      return lWilgoc;
    case InfoLabel::Temp:
      return lTemp;
    case InfoLabel::Zegar:
      return lZegar;
    case InfoLabel::Data:
      return lData;
    case InfoLabel::Cisnienie:
      return lCisnienie;
  }
  return nullptr;
}

void TMainForm::infoTextChanged(InfoLabel which, const QString& text) { label(which)->setText(text); }

void TMainForm::logAppended(const QString& line) { Memo2->appendPlainText(line); }

// The log comes first so Memo2 exists before any line is appended. wirePreviews must follow both
// group builders, because it connects every iLED from 1 to 11. SetFixedSize keeps the window at
// its layout's size, so the user cannot resize it.
void TMainForm::buildLayout() {
  buildLog();

  QPalette grey = palette();
  grey.setColor(QPalette::Window, QColor(0xd4, 0xd0, 0xc8));
  setPalette(grey);
  setAutoFillBackground(true);
  setFont(windowFont(FontFace::Tahoma, 11));

  auto* root = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  root->addLayout(top);
  buildInfoGroups(*top);
  buildOptionsGroup(*top);

  auto* body = new QHBoxLayout;
  root->addLayout(body);
  auto* bays = new QGridLayout;
  body->addLayout(bays);
  buildBayGroups(*bays);
  auto* halls = new QVBoxLayout;
  body->addLayout(halls);
  buildHallGroups(*halls);
  wirePreviews();
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// The hidden diagnostic log: adapters at start, the network services' lines later.
void TMainForm::buildLog() {
  // Kept hidden as a child of the window, outside every layout, so it takes no space.
  Memo2 = new QPlainTextEdit(this);
  Memo2->setObjectName(QStringLiteral("Memo2"));
  Memo2->setReadOnly(true);
  Memo2->setMaximumBlockCount(kLogLines);
  Memo2->hide();
}

// The internet's state, the weather, the time and the date, each a label to click.
void TMainForm::buildInfoGroups(QHBoxLayout& top) {
  lInternet = addInfoGroup(this, top, QStringLiteral("Internet"), QStringLiteral("lInternet"),
                           QStringLiteral("Kliknij by sprawdzić połączenie"));
  lWilgoc = addInfoGroup(this, top, QStringLiteral("Wilgotność"), QStringLiteral("lWilgoc"),
                         QStringLiteral("Kliknij by pobrać wilgotność z sieci Internet"));
  lTemp = addInfoGroup(this, top, QStringLiteral("Temperatura"), QStringLiteral("lTemp"),
                       QStringLiteral("Kliknij by pobrać temperaturę z sieci Internet"));
  lZegar = addInfoGroup(
      this, top, QStringLiteral("Czas"), QStringLiteral("lZegar"),
      QStringLiteral("Kliknij by zsynchronizować czas w komputerze serwerem czasu w sieci Internet"));
  lData = addInfoGroup(
      this, top, QStringLiteral("Data"), QStringLiteral("lData"),
      QStringLiteral("Kliknij by zsynchronizować datę w komputerze serwerem daty w sieci Internet"));
  lCisnienie = addInfoGroup(this, top, QStringLiteral("Ciśnienie"), QStringLiteral("lCisnienie"),
                            QStringLiteral("Kliknij by pobrać ciśnienie z sieci Internet"));

  // Each label passes two messages, and the station's answer to the click chooses between them:
  // the first when it reports a connection, the second when it does not.
  connect(lInternet, &ClickLabel::clicked, this, [this] {
    labelClicked(QStringLiteral("Potwierdzam dostęp do sieci Internet"),
                 QStringLiteral("Brak dostępu do sieci Internet"), InfoBarLogic::Click::Reading);
  });
  connect(lTemp, &ClickLabel::clicked, this, [this] {
    labelClicked(
        QStringLiteral("Odświeżono parametr temperatury"),
        QStringLiteral("Brak dostępu do sieci Internet, niestety parametr temperatury jest niedostępny."),
        InfoBarLogic::Click::Reading);
  });
  connect(lWilgoc, &ClickLabel::clicked, this, [this] {
    labelClicked(
        QStringLiteral("Odświeżono parametr wilgotności"),
        QStringLiteral("Brak dostępu do sieci Internet, niestety parametr wilgotności jest niedostępny."),
        InfoBarLogic::Click::Reading);
  });
  connect(lCisnienie, &ClickLabel::clicked, this, [this] {
    labelClicked(
        QStringLiteral("Odświeżono parametr ciśnienia"),
        QStringLiteral("Brak dostępu do sieci Internet, niestety parametr ciśnienia jest niedostępny."),
        InfoBarLogic::Click::Reading);
  });
  // Date and time give the same text whether or not there is a connection, so one string serves as
  // both messages.
  for (ClickLabel* l : {lData, lZegar}) {
    connect(l, &ClickLabel::clicked, this, [this] {
      const QString text =
          QStringLiteral("Synchronizowanie czasu dostepne tylko z poziomu preferencji Windows");
      labelClicked(text, text, InfoBarLogic::Click::DateOrTime);
    });
  }
}

void TMainForm::buildOptionsGroup(QHBoxLayout& top) {
  auto* options = new QGroupBox(QStringLiteral("Opcje"), this);
  auto* optionsLayout = new QVBoxLayout(options);
  auto* refresh = new QPushButton(QStringLiteral("Odśwież ekrany"), options);
  optionsLayout->addWidget(refresh);
  top.addWidget(options);
  // The previews are reset to black first, then all eleven are re-enabled, shown and repainted.
  connect(refresh, &QPushButton::clicked, this, [this] {
    runGuarded(
        "refresh",
        [this] {
          makePreviews();
          RecoveryBigImages();
        },
        reportStep_);
  });
}

// A group box per bay: what its display shows, and its preview.
void TMainForm::buildBayGroups(QGridLayout& bays) {
  // Bays are numbered 1 to 9 so that each one indexes ccPeron and iLED directly; its row is (n -
  // 1) / 3, so bay 5 lands in row 1, column 1 and bay 7 in row 2, column 0.
  for (int n = 1; n <= 9; ++n) {
    auto* box = new QGroupBox(QStringLiteral("Stanowisko %1").arg(n), this);
    auto* l = new QVBoxLayout(box);
    auto* combo = new QComboBox(box);
    combo->addItems(kPages);
    combo->setCurrentIndex(0);
    combo->setProperty("tag", n);
    combo->setObjectName(QStringLiteral("ccPeron%1").arg(n));
    combo->setAccessibleName(box->title());  // the bay, which its group box names
    auto* preview = new PreviewLabel(n, box);
    preview->setObjectName(QStringLiteral("iLED%1").arg(n));
    // Twice the width and height of the LEDX by LEDY picture that makePreviews gives it.
    preview->setFixedSize(2 * LEDX, 2 * LEDY);
    l->addWidget(combo);
    l->addWidget(preview);
    // Bays 1, 4, 7 in the left column, 2, 5, 8 in the middle, 3, 6, 9 on the right.
    bays.addWidget(box, (n - 1) / 3, (n - 1) % 3);
    ccPeron[static_cast<std::size_t>(n)] = combo;
    iLED[static_cast<std::size_t>(n)] = preview;
    // An index of -1 (no current item) is sent as page 0.
    connect(combo, &QComboBox::currentIndexChanged, this, [this, n](int index) {
      station_.setBayPage(n, static_cast<std::uint8_t>(index < 0 ? 0 : index));
    });
  }
}

// The previews of the two hall displays.
void TMainForm::buildHallGroups(QVBoxLayout& halls) {
  // Tags 10 and 11 fill iLED[10] and iLED[11]; previewChanged reaches them as hall displays 1 and
  // 2.
  for (int tag : {10, 11}) {
    auto* box = new QGroupBox(
        tag == 10 ? QStringLiteral("Przy stanowisku 1") : QStringLiteral("Przy stanowisku 9"), this);
    auto* l = new QVBoxLayout(box);
    auto* preview = new PreviewLabel(tag, box);
    preview->setObjectName(tag == 10 ? QStringLiteral("iLEDA") : QStringLiteral("iLEDB"));
    preview->setFixedSize(2 * LEDBIGX, 2 * cLEDBIGY);
    l->addWidget(preview);
    halls.addWidget(box);
    iLED[static_cast<std::size_t>(tag)] = preview;
  }
}

// A preview opens the day's runs of its display on a double click and its menu on a right one.
void TMainForm::wirePreviews() {
  // Each signal carries its preview's tag, so a single lambda serves all eleven; the pop-up keeps
  // the tag for its actions.
  for (int tag = 1; tag <= 11; ++tag) {
    connect(iLED[static_cast<std::size_t>(tag)], &PreviewLabel::doubleClicked, this,
            [this](int t) { PokazDzisiejszeKursy(t); });
    connect(iLED[static_cast<std::size_t>(tag)], &PreviewLabel::menuRequested, this,
            [this](int t, QPoint at) { previewMenu(t)->popup(at); });
  }
}

// The bay previews and the hall previews differ in size, so each is given a black picture of its
// own dimensions.
void TMainForm::makePreviews() {
  for (int n = 1; n <= 9; ++n) iLED[static_cast<std::size_t>(n)]->setImage(blackImage(LEDX, LEDY));
  for (int n = 10; n <= 11; ++n) iLED[static_cast<std::size_t>(n)]->setImage(blackImage(LEDBIGX, cLEDBIGY));
}

void TMainForm::RecoveryBigImages() {
  for (int n = 1; n <= 11; ++n) {
    PreviewLabel* p = iLED[static_cast<std::size_t>(n)];
    p->setEnabled(true);
    p->show();
    p->update();
  }
}

// Board numbers 1 to 9 map to iLED[n] and hall numbers 1 to 2 to iLED[9 + n], so hall 2 is
// iLED[11]; any other kind or number is ignored.
void TMainForm::previewChanged(PreviewKind kind, int number) {
  // Most redraws leave the picture as it was: only what differs is painted and repainted.
  const PreviewColours colours = station_.renderer().colours;
  if (kind == PreviewKind::Board && number >= 1 && number <= 9) {
    const auto n = static_cast<std::size_t>(number);
    iLED[n]->showLeds(station_.buffers().LEDS[n].screen, colours);
  } else if (kind == PreviewKind::Hall && (number == 1 || number == 2)) {
    const auto n = static_cast<std::size_t>(number);
    iLED[9 + n]->showLeds(station_.buffers().LEDBig[n].screen, colours, iLEDBIGY + 1);
  }
}

// A change to the window flags hides the widget and rebuilds its native window, so the geometry is
// saved before the change and restored after it, and the window is shown again. When the flag is
// already set, only raise() runs.
void TMainForm::stayOnTop() {
  if (!(windowFlags() & Qt::WindowStaysOnTopHint)) {
    const QRect g = geometry();
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setGeometry(g);
    show();
  }
  raise();
}

// Non-spontaneous means the show came from the program, not from the window system. move() sets
// WA_Moved, so the centring happens only once and later shows keep wherever the window was put.
void TMainForm::showEvent(QShowEvent* event) {
  // It opens centred on its screen, the first time it is shown; on a screen narrower or lower than
  // the window its title bar and menus stay on the screen.
  if (!event->spontaneous() && !testAttribute(Qt::WA_Moved)) {
    if (const QScreen* s = screen())
      move(centredInArea(frameGeometry().size(), s->availableGeometry()).topLeft());
  }
  QWidget::showEvent(event);
  raise();
}

// Any press on the window itself (not on a child that takes the press) puts it back on top.
void TMainForm::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  stayOnTop();
}

// exitProgram runs first, so the closeEvent that close() triggers finds exitConfirmed_ already set
// and accepts without asking.
void TMainForm::endSession() {
  exitProgram();
  // A close already under way (the exit question open) is not entered again: it ends accepted,
  // whatever the question's answer.
  close();
}

// The flag makes a second call do nothing, so the station is stopped and the settings saved only
// once. The save's result is dropped here; main turns unsaved settings into exit code 3.
void TMainForm::exitProgram() {
  if (exitConfirmed_) return;
  exitConfirmed_ = true;
  station_.stopForExit();
  (void)station_.saveSettings();
}

// When a hook is set, it answers in place of the message box. If the guarded step fails, yes stays
// false and the close is refused.
bool TMainForm::askExit() {
  bool yes = false;
  runGuarded(
      "exit question",
      [&] {
        yes =
            hooks_.exitQuestion
                ? hooks_.exitQuestion()
                : messages_.ask("Zapytanie",
                                "Czy chcesz wyjść z programu?\r\nPamiętaj, że program nadzoruje pracą "
                                "wyświetlaczy, bez tego każdy wyświetlacz będzie wyświetlał tylko godzinę.");
      },
      reportStep_);
  return yes;
}

// Answering "No" leaves exitConfirmed_ false, so the event is ignored and the window stays open.
void TMainForm::closeEvent(QCloseEvent* event) {
  if (!exitConfirmed_ && askExit()) exitProgram();
  // The session may have ended while the question was open: that exit stands.
  if (!exitConfirmed_) {
    event->ignore();
    return;
  }
  event->accept();
}

// ---- Info bar ----

void TMainForm::internetChanged(bool connected) {
  // Green when connected and red otherwise; the label paints its Window colour only because
  // auto-fill is on.
  QPalette p = lInternet->palette();
  p.setColor(QPalette::Window, connected ? QColor(128, 255, 128) : QColor(255, 64, 64));
  lInternet->setPalette(p);
  lInternet->setAutoFillBackground(true);
  lInternet->setText(connected ? QStringLiteral("Połączono") : QStringLiteral("Brak"));
}

// The three weather texts joined by '|' in the order temperature, humidity, pressure, for example
// "---|---|---" before the first fetch.
QString TMainForm::weatherLabels() const {
  return lTemp->text() + QLatin1Char('|') + lWilgoc->text() + QLatin1Char('|') + lCisnienie->text();
}

// The station acts on the kind of click and reports whether the connection is up; the message box
// is titled with the window's title.
void TMainForm::labelClicked(const QString& connectedText, const QString& offlineText,
                             InfoBarLogic::Click kind) {
  runGuarded(
      "info bar click",
      [&] {
        const bool connected = station_.infoLabelClicked(kind);
        messages_.inform(windowTitle().toStdString(),
                         (connected ? connectedText : offlineText).toStdString());
      },
      reportStep_);
}

}  // namespace pelorin

// ---- Menus, the pop-up and the windows they open ----

namespace pelorin {

// The menu bar goes into the root layout, so buildLayout must already have run. Each item calls
// its member function inside runGuarded, labelled "menu".
void TMainForm::buildMenus() {
  menuBar_ = new QMenuBar(this);
  menuBar_->setNativeMenuBar(false);  // in the window, also where the desktop has a global menu
  layout()->setMenuBar(menuBar_);
  const auto item = [this](QMenu* menu, const QString& name, const QString& text, auto action) {
    QAction* a = menu->addAction(text);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, action] {
      runGuarded(
          "menu", [&] { (this->*action)(); }, reportStep_);
    });
    return a;
  };
  QMenu* rozklad = menuBar_->addMenu(QStringLiteral("Rozkład jazdy"));
  rozklad->setObjectName(QStringLiteral("RozkladJazdy"));
  item(rozklad, QStringLiteral("EdytorKursow"), QStringLiteral("Edytor kursów"),
       &TMainForm::EdytorKursowClick);
  QMenu* podglad = rozklad->addMenu(QStringLiteral("Podgląd tabliczek"));
  podglad->setObjectName(QStringLiteral("PodgladTabliczek"));
  // One action for every one of the PeronSlots slots, of which only the first PeronCount are
  // visible. These actions call PokazDzisiejszeKursy directly, which guards its own work.
  for (int n = 1; n <= PeronSlots; ++n) {
    QAction* a = podglad->addAction(QStringLiteral("Stanowisko %1").arg(n));
    a->setObjectName(QStringLiteral("Stanowisko%1").arg(n));
    a->setVisible(n <= PeronCount);  // 10 and 11 exist hidden
    connect(a, &QAction::triggered, this, [this, n] { PokazDzisiejszeKursy(n); });
  }
  QMenu* opcje = menuBar_->addMenu(QStringLiteral("Opcje"));
  opcje->setObjectName(QStringLiteral("Opcje"));
  item(opcje, QStringLiteral("Kalendarz"), QStringLiteral("Kalendarz"), &TMainForm::KalendarzClick);
  item(opcje, QStringLiteral("Preferencje"), QStringLiteral("Preferencje"), &TMainForm::PreferencjeClick);
  item(opcje, QStringLiteral("Dyspozytor"), QStringLiteral("Dyspozytor"), &TMainForm::DyspozytorClick);
  QMenu* autor = menuBar_->addMenu(QStringLiteral("Autor"));
  autor->setObjectName(QStringLiteral("Autor"));
  item(autor, QStringLiteral("Informacja"), QStringLiteral("Informacja"), &TMainForm::InformacjaClick);
  // Every time a menu opens, its items are enabled again according to which hooks are set.
  for (QMenu* m : {rozklad, opcje, autor}) connect(m, &QMenu::aboutToShow, this, [this] { updateMenus(); });

  // One pop-up serves all eleven previews; popupTag_, which previewMenu sets just before the
  // pop-up opens, tells its actions which display was clicked.
  popup_ = new QMenu(this);
  popup_->setObjectName(QStringLiteral("PopupMenu1"));
  const auto pm = [this](const QString& name, const QString& text, const std::function<void()>& action) {
    QAction* a = popup_->addAction(text);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, action] { runGuarded("pop-up", action, reportStep_); });
    return a;
  };
  pm(QStringLiteral("pmPokazEdytuj"), QStringLiteral("Pokaż/edytuj dzisiejszy rozkład"),
     [this] { PokazDzisiejszeKursy(popupTag_); });
  pm(QStringLiteral("pmEdytujOgolny"), QStringLiteral("Edytuj ogólny rozkład"),
     [this] { EdytorKursowClick(); });
  popup_->addSeparator();
  // The display items are there and do nothing: the bay combos choose the pages.
  struct Item {
    const char* name;
    const char* text;
  };
  for (const Item& i : {Item{"pmNic", "Nic nie wyświetlaj"}, Item{"pmNajblizszy", "Wyświetl najbliższy kurs"},
                        Item{"pmCzas", "Wyświetl Czas"}, Item{"pmDataCzas", "Wyświetl datę i czas"},
                        Item{"pmPogoda", "Wyświetl dane pogodowe"}})
    pm(QString::fromUtf8(i.name), QString::fromUtf8(i.text), [] {});
  updateMenus();
}

// Items are found by object name; a missing name changes nothing, and an item whose hook is empty
// is greyed out.
void TMainForm::updateMenus() {
  const auto enable = [this](const char* name, bool on) {
    if (auto* a = findChild<QAction*>(QString::fromUtf8(name))) a->setEnabled(on);
  };
  enable("EdytorKursow", static_cast<bool>(hooks_.openTimetable));
  enable("Kalendarz", static_cast<bool>(hooks_.openCalendar));
  enable("Preferencje", static_cast<bool>(hooks_.openPreferences));
  enable("Dyspozytor", static_cast<bool>(hooks_.openDispatcher));
  enable("Informacja", static_cast<bool>(hooks_.openAbout));
  enable("pmEdytujOgolny", static_cast<bool>(hooks_.openTimetable));
}

// Stores the tag before the pop-up opens, so "Pokaż/edytuj dzisiejszy rozkład" opens that
// preview's display.
QMenu* TMainForm::previewMenu(int tag) {
  popupTag_ = tag;
  updateMenus();
  return popup_;
}

// overrideWindowFlags changes the widget's flags without rebuilding its native window, and the
// QWindow is then given the same flags. Back's destructor puts the band back and raises the window
// even when the opened window throws.
void TMainForm::withoutTopmost(const std::function<void()>& window) {
  // Out of the topmost band while the modal window is open, so it is not hidden behind us; back
  // in it afterwards, whatever the window did. The band is changed on the native window in
  // place: re-creating it would cost the window thread a full repaint of every panel.
  const auto band = [this](bool on) {
    const Qt::WindowFlags flags =
        on ? windowFlags() | Qt::WindowStaysOnTopHint : windowFlags() & ~Qt::WindowStaysOnTopHint;
    overrideWindowFlags(flags);
    if (QWindow* w = windowHandle()) w->setFlags(flags);
  };
  band(false);
  struct Back {
    std::function<void(bool)> band;
    TMainForm* form;
    ~Back() {
      band(true);
      if (form->isVisible()) form->raise();
    }
  } back{band, this};
  window();
}

void TMainForm::PokazDzisiejszeKursy(int nrLED) {
  // Numbers outside 1 to PeronSlots, or a missing hook, open nothing.
  if (!hooks_.openDaySchedule || nrLED < 1 || nrLED > PeronSlots) return;
  runGuarded(
      "day schedule", [&] { withoutTopmost([&] { hooks_.openDaySchedule(nrLED); }); }, reportStep_);
}

// beginTimetableEdit and endTimetableEdit bracket the editor; the reference to the working copy is
// handed to the hook while the editor is open.
void TMainForm::EdytorKursowClick() {
  if (!hooks_.openTimetable) return;
  // The window edits a working copy, taken back when it closes.
  sRozklad& working = station_.beginTimetableEdit();
  withoutTopmost([&] { hooks_.openTimetable(working); });
  station_.endTimetableEdit();
}

// The timetable is saved once the dispatcher's window has closed.
void TMainForm::DyspozytorClick() {
  if (!hooks_.openDispatcher) return;
  withoutTopmost([&] { hooks_.openDispatcher(); });
  station_.saveTimetable();
}

void TMainForm::PreferencjeClick() {
  // The opener pauses the displays and hands over the colour samples around the window.
  if (!hooks_.openPreferences) return;
  withoutTopmost([&] { hooks_.openPreferences(); });
}

void TMainForm::KalendarzClick() {
  if (!hooks_.openCalendar) return;
  // The time is read before the window opens, so the calendar starts at the current year and
  // month.
  const CivilTime now = station_.clock().civilNow();
  withoutTopmost([&] { hooks_.openCalendar(now.year, now.month); });
}

void TMainForm::InformacjaClick() {
  if (!hooks_.openAbout) return;
  withoutTopmost([&] { hooks_.openAbout(); });
}

}  // namespace pelorin

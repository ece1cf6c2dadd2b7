#include "prefs/prefs_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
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
#include <QScrollBar>
#include <QTextDocument>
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

namespace pelorin {
namespace {

const QString kTitle = QStringLiteral("Preferencje programu");

// A group box heard as its title.
QGroupBox* titledGroup(const QString& title, QWidget* parent) {
  auto* group = new QGroupBox(title, parent);
  group->setAccessibleName(group->title());
  return group;
}

// A gauge of an upload in `group`, on its own row of `rows` after its caption.
QProgressBar* addGauge(QWidget* group, QFormLayout& rows, const QString& name, const QString& caption,
                       const QColor& colour) {
  auto* bar = named(new QProgressBar(group), name, caption);
  bar->setRange(0, 100);
  bar->setValue(0);
  QPalette p = bar->palette();
  p.setColor(QPalette::Highlight, colour);
  bar->setPalette(p);
  rows.addRow(caption, bar);
  return bar;
}

QPushButton* addButton(QWidget* group, QBoxLayout& column, const QString& name, const QString& caption) {
  auto* b = named(new QPushButton(caption, group), name, caption);
  column.addWidget(b);
  return b;
}

QString hex2(unsigned v) { return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper(); }

QColor toQColor(std::uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

std::uint32_t fromQColor(const QColor& c) {
  return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
         (static_cast<std::uint32_t>(c.blue()) << 16);
}

QStringList numbers(int from, int to) {
  QStringList items;
  for (int i = from; i <= to; ++i) items << QString::number(i);
  return items;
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

// The connection test's information memo shows the reply's eight lines and the brightness line
// without scrolling; the network memo a few lines.
constexpr int InfoMemoLines = 9;
constexpr int NetworkLines = 4;

// The side of a lamp or a colour sample: two lines of the window's text.
int squareSide(const QWidget* w) { return 2 * w->fontMetrics().height(); }

// A lamp of the connection test: a rounded square in its colour (a style sheet), pressed with the
// mouse or the space bar. Its natural size is its square, not a push button's.
class LampButton final : public QPushButton {
 public:
  using QPushButton::QPushButton;
  [[nodiscard]] QSize sizeHint() const override { return {squareSide(this), squareSide(this)}; }
  [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }
};

class ColourSample final : public QFrame {
 public:
  using QFrame::QFrame;
  [[nodiscard]] QSize sizeHint() const override { return {squareSide(this), squareSide(this)}; }
  [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }
};

// A memo whose natural size shows `lines` lines, each as wide as `sample`, in its own font.
class LinesMemo final : public QPlainTextEdit {
 public:
  LinesMemo(int lines, QString sample, QWidget* parent)
      : QPlainTextEdit(parent), lines_(lines), sample_(std::move(sample)) {}
  [[nodiscard]] QSize minimumSizeHint() const override {
    const QSize base = QPlainTextEdit::minimumSizeHint();
    const QFontMetrics fm(font());
    const int inside = 2 * frameWidth() + 2 * static_cast<int>(document()->documentMargin());
    const int width = fm.horizontalAdvance(sample_) + inside + verticalScrollBar()->sizeHint().width();
    return {std::max(base.width(), width), std::max(base.height(), lines_ * fm.lineSpacing() + inside)};
  }
  [[nodiscard]] QSize sizeHint() const override { return minimumSizeHint(); }

 private:
  int lines_;
  QString sample_;
};

// Drops every size the layouts below `root` remember, so the next size hint is measured anew (in
// the current face, with the current arrangement).
void forgetSizes(QWidget* root) {
  for (QWidget* w : root->findChildren<QWidget*>()) w->updateGeometry();
  for (QLayout* l : root->findChildren<QLayout*>()) l->invalidate();
}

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
  hooks.drawText = [this](HallScreen& screen, int x, int y) { drawTestText(screen, x, y); };
  hooks.random = [] { return static_cast<int>(QRandomGenerator::global()->bounded(SweepTextRows)); };
  hooks.message = [this](const std::string& text) { ctx_.messages.inform(kProgramTitle, text); };
  patterns_ = std::make_unique<TestPatterns>(ctx_.link, ctx_.leds, std::move(hooks));

  TimerTestPolaczenia.setInterval(AutomaticTestIntervalMs);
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

void TFormPrefs::buildLayout() {
  auto* root = new QHBoxLayout(this);
  root->setContentsMargins(6, 6, 6, 6);  // the groups keep their own margins inside
  left_ = new QWidget(this);
  // The left column fills the narrow layout; the wide one adds the right part beside it.
  const QMargins margins = root->contentsMargins();
  left_->setFixedWidth(widthshort - margins.left() - margins.right());
  right_ = new QWidget(this);
  root->addWidget(left_);
  root->addWidget(right_, 1);
  buildLeft(left_);
  buildRight(right_);
  arrangeForRoom();
}

void TFormPrefs::buildLeft(QWidget* left) {
  auto* col = new QVBoxLayout(left);
  col->setContentsMargins(0, 0, 0, 0);
  col->addWidget(buildNetworkGroup(left));

  // The lamps and the colours on the left, the display's information beside them taking the
  // height the window has to spare.
  auto* middle = new QHBoxLayout;
  col->addLayout(middle, 1);
  auto* leftCol = new QVBoxLayout;
  auto* rightCol = new QVBoxLayout;
  middle->addLayout(leftCol);
  middle->addLayout(rightCol, 1);
  leftCol->addWidget(buildLampsGroup(left));
  leftCol->addWidget(buildColoursGroup(left));
  leftCol->addStretch(1);
  showSample(sNapisy, pen_);
  showSample(sTlo, back_);
  rightCol->addWidget(buildInfoGroup(left));

  col->addWidget(buildLevelsGroup(left));

  auto* bottomRow = new QHBoxLayout;
  col->addLayout(bottomRow);
  bottomRow->addWidget(buildWorkingHoursGroup(left));
  bottomRow->addWidget(buildOptionsGroup(left), 1);

  auto* exitRow = new QHBoxLayout;
  col->addLayout(exitRow);
  btnWyjdz = named(new QPushButton(QStringLiteral("Wyjdź"), left), QStringLiteral("btnWyjdz"),
                   QStringLiteral("Wyjdź"));
  // No caption: it is heard as what it opens, the service options beside this column.
  btnAdvanced =
      named(new QPushButton(left), QStringLiteral("btnAdvanced"), QStringLiteral("Opcje serwisowe"));
  btnAdvanced->setFlat(true);
  exitRow->addWidget(btnWyjdz);
  exitRow->addStretch();
  exitRow->addWidget(btnAdvanced);
}

QGroupBox* TFormPrefs::buildNetworkGroup(QWidget* left) {
  auto* gbSiec = named(new QGroupBox(QStringLiteral("Dane sieci ethernet"), left), QStringLiteral("gbSiec"),
                       QStringLiteral("Dane sieci ethernet"));
  auto* siec = new QVBoxLayout(gbSiec);
  Memo1 = named(new LinesMemo(NetworkLines, {}, gbSiec), QStringLiteral("Memo1"));
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setTabChangesFocus(true);
  siec->addWidget(Memo1);
  return gbSiec;
}

// Lamps: real buttons, so the keyboard and screen readers reach them too.
QGroupBox* TFormPrefs::buildLampsGroup(QWidget* left) {
  auto* gbTest = titledGroup(QStringLiteral("Test połączenia"), left);
  auto* lamps = new QGridLayout(gbTest);
  const QStringList lampCaptions = {QStringLiteral("Stanowisko 1"), QStringLiteral("Stanowisko 2"),
                                    QStringLiteral("Zegar")};
  for (int n = 1; n <= 11; ++n) {
    const QString caption = n <= 3 ? lampCaptions[n - 1] : QStringLiteral("Stanowisko %1").arg(n);
    auto* lamp = named(new LampButton(gbTest), QStringLiteral("sLED%1").arg(n), caption);
    lamp->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    lamp->setProperty("tag", n);
    lamp->setToolTip(QStringLiteral("Naciśnij by sprawdzić połączenie"));
    auto* label = new QLabel(caption, gbTest);
    label->setBuddy(lamp);
    lamps->addWidget(lamp, n - 1, 0);
    lamps->addWidget(label, n - 1, 1);
    sLED[static_cast<std::size_t>(n)] = lamp;
    lLED[static_cast<std::size_t>(n)] = label;
    if (n > 3) {
      lamp->hide();
      label->hide();
    }
  }
  cbAutomatTest = named(new QCheckBox(QStringLiteral("Automatycznie"), gbTest),
                        QStringLiteral("cbAutomatTest"), QStringLiteral("Automatycznie"));
  cbAutomatTest->hide();
  lamps->addWidget(cbAutomatTest, 11, 0, 1, 2);
  return gbTest;
}

QGroupBox* TFormPrefs::buildColoursGroup(QWidget* left) {
  auto* gbKolory = titledGroup(QStringLiteral("Kolory"), left);
  auto* kolory = new QGridLayout(gbKolory);
  btnNapisy = named(new QPushButton(QStringLiteral("Napisy"), gbKolory), QStringLiteral("btnNapisy"),
                    QStringLiteral("Napisy"));
  btnTlo = named(new QPushButton(QStringLiteral("Tło"), gbKolory), QStringLiteral("btnTlo"),
                 QStringLiteral("Tło"));
  sNapisy = named(new ColourSample(gbKolory), QStringLiteral("sNapisy"));
  sTlo = named(new ColourSample(gbKolory), QStringLiteral("sTlo"));
  for (QFrame* f : {sNapisy, sTlo}) {
    f->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    f->setFrameShape(QFrame::Box);
    f->setAutoFillBackground(true);
  }
  kolory->addWidget(btnNapisy, 0, 0);
  kolory->addWidget(sNapisy, 0, 1);
  kolory->addWidget(btnTlo, 1, 0);
  kolory->addWidget(sTlo, 1, 1);
  return gbKolory;
}

QGroupBox* TFormPrefs::buildInfoGroup(QWidget* left) {
  auto* gbInfo = titledGroup(QStringLiteral("Informacja o wyświetlaczu"), left);
  auto* info = new QVBoxLayout(gbInfo);
  mInfo = named(new LinesMemo(InfoMemoLines, QStringLiteral("Rozdzielczość: 128x128"), gbInfo),
                QStringLiteral("mInfo"));
  mInfo->setReadOnly(true);
  mInfo->setFont(windowFont(FontFace::Tahoma, 11, true));
  QPalette facePalette = mInfo->palette();
  facePalette.setColor(QPalette::Base, palette().color(QPalette::Button));
  mInfo->setPalette(facePalette);
  mInfo->setTabChangesFocus(true);
  info->addWidget(mInfo);
  return gbInfo;
}

// The levels are placed in their grid by arrangeForRoom(), as the column's width allows.
QGroupBox* TFormPrefs::buildLevelsGroup(QWidget* left) {
  gbPoziomyJasnosci =
      named(new QGroupBox(QStringLiteral("Poziomy jasności swiecenia na stanowisku"), left),
            QStringLiteral("gbPoziomyJasnosci"), QStringLiteral("Poziomy jasności swiecenia na stanowisku"));
  new QGridLayout(gbPoziomyJasnosci);
  for (int k = 1; k <= LightLevelCount; ++k) {
    const QString caption = QStringLiteral("Poziom %1:").arg(k);
    auto* combo = named(new QComboBox(gbPoziomyJasnosci), QStringLiteral("cPoziom%1").arg(k), caption);
    combo->addItems(numbers(1, LightLevelMax));
    auto* label = new QLabel(caption, gbPoziomyJasnosci);
    label->setBuddy(combo);
    cPoziom[static_cast<std::size_t>(k)] = combo;
    lPoziom[static_cast<std::size_t>(k)] = label;
  }
  btnUstawPoziomyJasnosci =
      named(new QPushButton(QStringLiteral("Ustaw jasności"), gbPoziomyJasnosci),
            QStringLiteral("btnUstawPoziomyJasnosci"), QStringLiteral("Ustaw jasności"));
  gbPoziomyJasnosci->hide();
  return gbPoziomyJasnosci;
}

QGroupBox* TFormPrefs::buildWorkingHoursGroup(QWidget* left) {
  auto* gbCzas = titledGroup(QStringLiteral("Czas pracy"), left);
  auto* czas = new QFormLayout(gbCzas);
  cbNadzor = named(new QCheckBox(QStringLiteral("włączony/wyłączony"), gbCzas), QStringLiteral("cbNadzor"),
                   QStringLiteral("włączony/wyłączony"));
  cbON = named(new QComboBox(gbCzas), QStringLiteral("cbON"), QStringLiteral("Włącz:"));
  cbOFF = named(new QComboBox(gbCzas), QStringLiteral("cbOFF"), QStringLiteral("Wyłącz:"));
  cbON->addItems(numbers(0, 23));
  cbOFF->addItems(numbers(0, 23));
  czas->addRow(cbNadzor);
  czas->addRow(QStringLiteral("Włącz:"), cbON);
  czas->addRow(QStringLiteral("Wyłącz:"), cbOFF);
  return gbCzas;
}

QGroupBox* TFormPrefs::buildOptionsGroup(QWidget* left) {
  auto* gbOpcje = titledGroup(QStringLiteral("Opcje"), left);
  auto* opcje = new QVBoxLayout(gbOpcje);
  cbStartWindows =
      named(new QCheckBox(QStringLiteral("Uruchamiaj program przy starcie systemu"), gbOpcje),
            QStringLiteral("cbStartWindows"), QStringLiteral("Uruchamiaj program przy starcie systemu"));
  opcje->addWidget(cbStartWindows);
  return gbOpcje;
}

void TFormPrefs::arrangeForRoom() {
  // The brightness levels four a row where they fit beside each other in the left column, else
  // two: the window grows less.
  auto* levels = static_cast<QGridLayout*>(gbPoziomyJasnosci->layout());
  const int leftRoom = left_->width();
  for (const int perRow : {4, 2}) {
    for (int k = 1; k <= LightLevelCount; ++k) {
      levels->removeWidget(lPoziom[static_cast<std::size_t>(k)]);
      levels->removeWidget(cPoziom[static_cast<std::size_t>(k)]);
    }
    levels->removeWidget(btnUstawPoziomyJasnosci);
    const int rows = LightLevelCount / perRow;
    for (int k = 1; k <= LightLevelCount; ++k) {
      const int row = (k - 1) % rows, column = (k - 1) / rows * 2;
      levels->addWidget(lPoziom[static_cast<std::size_t>(k)], row, column);
      levels->addWidget(cPoziom[static_cast<std::size_t>(k)], row, column + 1);
    }
    levels->addWidget(btnUstawPoziomyJasnosci, rows, 0, 1, 2 * perRow);
    forgetSizes(gbPoziomyJasnosci);
    if (gbPoziomyJasnosci->minimumSizeHint().width() <= leftRoom) break;
  }
  // The resolution and the two versions side by side where the right part has the room, else
  // the firmware's under the other two.
  const QMargins margins = layout()->contentsMargins();
  const int rightRoom = widthWide - left_->width() - margins.left() - margins.right() - layout()->spacing();
  for (const bool oneRow : {true, false}) {
    for (QWidget* box : {gbRes_, gbFlash_, gbFirmware_}) upgradeBoxes_->removeWidget(box);
    upgradeBoxes_->addWidget(gbRes_, 0, 0);
    upgradeBoxes_->addWidget(gbFlash_, 0, 1);
    upgradeBoxes_->addWidget(gbFirmware_, oneRow ? 0 : 1, oneRow ? 2 : 1);
    forgetSizes(right_);
    if (right_->minimumSizeHint().width() <= rightRoom) break;
  }
}

void TFormPrefs::buildRight(QWidget* right) {
  // Two columns, each group at its natural height; the keyboard goes down the first, then down
  // the second.
  auto* columns = new QHBoxLayout(right);
  columns->setContentsMargins(0, 0, 0, 0);
  auto* first = new QVBoxLayout;
  auto* second = new QVBoxLayout;
  columns->addLayout(first);
  columns->addLayout(second, 1);
  first->addWidget(buildAddressesGroup(right));
  first->addWidget(buildTestPatternsGroup(right));
  first->addWidget(buildPrepareGroup(right));
  first->addStretch(1);
  second->addWidget(buildServiceGroup(right));
  second->addWidget(buildUpgradeGroup(right));
  second->addStretch(1);
}

QGroupBox* TFormPrefs::buildAddressesGroup(QWidget* right) {
  auto* gbIP = titledGroup(QStringLiteral("Numery IP wg stanowisk"), right);
  auto* ips = new QFormLayout(gbIP);
  for (int n = 1; n <= 11; ++n) {
    const QString caption = QStringLiteral("%1:").arg(n);
    auto* edit = named(new QLineEdit(gbIP), QStringLiteral("eIP%1").arg(n), caption);
    edit->setProperty("tag", n);
    edit->setMaxLength(20);
    auto* label = new QLabel(caption, gbIP);
    label->setBuddy(edit);
    ips->addRow(label, edit);
    eIPn[static_cast<std::size_t>(n)] = edit;
    if (n > 3) {
      edit->hide();
      label->hide();
    }
  }
  return gbIP;
}

QGroupBox* TFormPrefs::buildTestPatternsGroup(QWidget* right) {
  auto* gbTestPatterns = titledGroup(QStringLiteral("Test"), right);
  auto* test = new QGridLayout(gbTestPatterns);
  cbWszystkie = named(new QCheckBox(QStringLiteral("Wszystkie LED"), gbTestPatterns),
                      QStringLiteral("cbWszystkie"), QStringLiteral("Wszystkie LED"));
  cbJasnosc = named(new QComboBox(gbTestPatterns), QStringLiteral("cbJasnosc"), QStringLiteral("Jasność"));
  cbJasnosc->addItems(numbers(1, LightLevelMax));
  cbJasnosc->setCurrentIndex(11);  // "12"
  cbEffect = named(new QComboBox(gbTestPatterns), QStringLiteral("cbEffect"));
  cbEffect->addItems({QStringLiteral("Zapal"), QStringLiteral("Wygaś"), QStringLiteral("Mrugaj 1s"),
                      QStringLiteral("Skośne linie"), QStringLiteral("Scroll TEST"),
                      QStringLiteral("Jasność")});
  cbEffect->setCurrentIndex(effect::Zapal);
  bStart = named(new QPushButton(QStringLiteral("START"), gbTestPatterns), QStringLiteral("bStart"),
                 QStringLiteral("START"));
  bStop = named(new QPushButton(QStringLiteral("Stop"), gbTestPatterns), QStringLiteral("bStop"),
                QStringLiteral("Stop"));
  btnPlik = named(new QPushButton(QStringLiteral("Z pliku BMP"), gbTestPatterns), QStringLiteral("btnPlik"),
                  QStringLiteral("Z pliku BMP"));
  Image1 = named(new QLabel(gbTestPatterns), QStringLiteral("Image1"));
  Image1->setFixedSize(LEDX, LEDY);
  Image1->setScaledContents(true);
  auto* jasnoscLabel = new QLabel(QStringLiteral("Jasność"), gbTestPatterns);
  jasnoscLabel->setBuddy(cbJasnosc);
  // One column: the group stays as narrow as the picture.
  test->addWidget(cbWszystkie, 0, 0, 1, 2);
  test->addWidget(jasnoscLabel, 1, 0);
  test->addWidget(cbJasnosc, 1, 1);
  test->addWidget(cbEffect, 2, 0, 1, 2);
  test->addWidget(bStart, 3, 0, 1, 2);
  test->addWidget(bStop, 4, 0, 1, 2);
  test->addWidget(btnPlik, 5, 0, 1, 2);
  test->addWidget(Image1, 6, 0, 1, 2, Qt::AlignHCenter);
  return gbTestPatterns;
}

QGroupBox* TFormPrefs::buildPrepareGroup(QWidget* right) {
  auto* gbPrepare = titledGroup(QStringLiteral("Przygotuj uaktualnienie"), right);
  auto* prepare = new QGridLayout(gbPrepare);
  auto* sygnaturaLabel = new QLabel(QStringLiteral("Sygnatura"), gbPrepare);
  eSygnatura = named(new QLineEdit(gbPrepare), QStringLiteral("eSygnatura"), QStringLiteral("Sygnatura"));
  eSygnatura->setAlignment(Qt::AlignCenter);
  eSygnatura->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid gray; border-radius: 6px; }"));
  sygnaturaLabel->setBuddy(eSygnatura);
  bPrepareFlash = named(new QPushButton(QStringLiteral("Przygotowanie "), gbPrepare),
                        QStringLiteral("bPrepareFlash"), QStringLiteral("Przygotowanie "));
  bPrepareFlash->hide();
  prepare->addWidget(sygnaturaLabel, 0, 0);
  prepare->addWidget(eSygnatura, 0, 1);
  prepare->addWidget(bPrepareFlash, 1, 0, 1, 2);
  return gbPrepare;
}

QGroupBox* TFormPrefs::buildServiceGroup(QWidget* right) {
  auto* gbSerwis = titledGroup(QStringLiteral("Opcje serwisowe"), right);
  auto* serwis = new QFormLayout(gbSerwis);
  eIPOld = named(new QLineEdit(gbSerwis), QStringLiteral("eIPOld"), QStringLiteral("Stare IP:"));
  eIP = named(new QLineEdit(gbSerwis), QStringLiteral("eIP"), QStringLiteral("Nowe IP:"));
  eHost = named(new QLineEdit(QStringLiteral("LED1"), gbSerwis), QStringLiteral("eHost"),
                QStringLiteral("Host:"));
  eHost->setMaxLength(23);
  eMAC = named(new QLineEdit(gbSerwis), QStringLiteral("eMAC"), QStringLiteral("MAC:"));
  bUstawIP = named(new QPushButton(QStringLiteral("Ustaw nowy adres"), gbSerwis), QStringLiteral("bUstawIP"),
                   QStringLiteral("Ustaw nowy adres"));
  serwis->addRow(QStringLiteral("Stare IP:"), eIPOld);
  serwis->addRow(QStringLiteral("Nowe IP:"), eIP);
  serwis->addRow(QStringLiteral("Host:"), eHost);
  serwis->addRow(QStringLiteral("MAC:"), eMAC);
  serwis->addRow(bUstawIP);
  return gbSerwis;
}

// The controller to upgrade, the three gauges of an upload, the upgrade's commands, and the
// resolution and the versions that "Wpisz powyższe ustawienia" writes.
QGroupBox* TFormPrefs::buildUpgradeGroup(QWidget* right) {
  auto* gbUpgrade = titledGroup(QStringLiteral("Uaktualnienie oprogramowania"), right);
  auto* upgrade = new QVBoxLayout(gbUpgrade);
  auto* selectorRow = new QFormLayout;
  // A pick list: nothing typed can name a controller that is not there.
  eOldIP_ = named(new QComboBox(gbUpgrade), QStringLiteral("eOldIP"), QStringLiteral("Stanowisko:"));
  eOldIP_->setEditable(false);
  selectorRow->addRow(QStringLiteral("Stanowisko:"), eOldIP_);
  gErase_ = addGauge(gbUpgrade, *selectorRow, QStringLiteral("gErase"), QStringLiteral("Kasowanie"),
                     QColor(0, 128, 0));
  gProgram_ = addGauge(gbUpgrade, *selectorRow, QStringLiteral("gProgram"), QStringLiteral("Programowanie"),
                       QColor(128, 0, 0));
  gRead_ = addGauge(gbUpgrade, *selectorRow, QStringLiteral("gRead"), QStringLiteral("Testowanie"),
                    QColor(0, 0, 128));
  upgrade->addLayout(selectorRow);
  btnUpgrade = addButton(gbUpgrade, *upgrade, QStringLiteral("btnUpgrade"),
                         QStringLiteral("Uaktualnij oprogramowanie"));
  btnUpgradeFlashSPI = addButton(gbUpgrade, *upgrade, QStringLiteral("btnUpgradeFlashSPI"),
                                 QStringLiteral("Uaktualnij pamięć danych graficznych"));
  btnRestart =
      addButton(gbUpgrade, *upgrade, QStringLiteral("btnRestart"), QStringLiteral("Przeładuj urządzenie"));
  btnSetDateTime = addButton(gbUpgrade, *upgrade, QStringLiteral("btnSetDateTime"),
                             QStringLiteral("Ustaw datę i czas z komputera"));

  // Placed in their grid by arrangeForRoom(), as the right part's width allows.
  upgradeBoxes_ = new QGridLayout;
  upgrade->addLayout(upgradeBoxes_);
  buildResolutionGroup(gbUpgrade);
  buildVersionsGroups(gbUpgrade);
  bNoweUstawienia = addButton(gbUpgrade, *upgrade, QStringLiteral("bNoweUstawienia"),
                              QStringLiteral("Wpisz powyższe ustawienia"));
  return gbUpgrade;
}

void TFormPrefs::buildResolutionGroup(QGroupBox* upgrade) {
  gbRes_ = titledGroup(QStringLiteral("Rozdzielczość"), upgrade);
  auto* res = new QFormLayout(gbRes_);
  cPixX = named(new QComboBox(gbRes_), QStringLiteral("cPixX"), QStringLiteral("Pix X:"));
  cPixX->addItems({QStringLiteral("32"), QStringLiteral("64"), QStringLiteral("96"), QStringLiteral("128"),
                   QStringLiteral("160"), QStringLiteral("192"), QStringLiteral("224")});
  cPixY = named(new QComboBox(gbRes_), QStringLiteral("cPixY"), QStringLiteral("Pix Y:"));
  cPixY->addItems({QStringLiteral("16"), QStringLiteral("32"), QStringLiteral("48"), QStringLiteral("64"),
                   QStringLiteral("96"), QStringLiteral("128")});
  res->addRow(QStringLiteral("Pix X:"), cPixX);
  res->addRow(QStringLiteral("Pix Y:"), cPixY);
}

// The graphic data's version and the firmware's.
void TFormPrefs::buildVersionsGroups(QGroupBox* upgrade) {
  gbFlash_ = titledGroup(QStringLiteral("Wersja Flash SPI"), upgrade);
  auto* flash = new QFormLayout(gbFlash_);
  eWersjaFlash = named(new QLineEdit(QStringLiteral("1"), gbFlash_), QStringLiteral("eWersjaFlash"),
                       QStringLiteral("Wersja:"));
  ePodWersjaFlash = named(new QLineEdit(QStringLiteral("0"), gbFlash_), QStringLiteral("ePodWersjaFlash"),
                          QStringLiteral("pod wersja:"));
  flash->addRow(QStringLiteral("Wersja:"), eWersjaFlash);
  flash->addRow(QStringLiteral("pod wersja:"), ePodWersjaFlash);
  gbFirmware_ = titledGroup(QStringLiteral("Wersja Firmware"), upgrade);
  auto* firmware = new QVBoxLayout(gbFirmware_);
  // No labels: heard as the graphic data's version fields beside them are labelled.
  eWersjaFirmware = named(new QLineEdit(QStringLiteral("1"), gbFirmware_), QStringLiteral("eWersjaFirmware"),
                          QStringLiteral("Wersja:"));
  ePodwersjaFirmware = named(new QLineEdit(QStringLiteral("0"), gbFirmware_),
                             QStringLiteral("ePodwersjaFirmware"), QStringLiteral("pod wersja:"));
  firmware->addWidget(eWersjaFirmware);
  firmware->addWidget(ePodwersjaFirmware);
}

void TFormPrefs::wire() {
  for (int n = 1; n <= 11; ++n) {
    connect(sLED[static_cast<std::size_t>(n)], &QPushButton::pressed, this, [this, n] { sLEDMouseDown(n); });
    // The address counts once the edit ends (Enter or leaving the field), never half typed.
    connect(eIPn[static_cast<std::size_t>(n)], &QLineEdit::editingFinished, this, [this, n] { eIPPeron(n); });
  }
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
  connect(btnNapisy, &QPushButton::clicked, this, [this] { command([this] { btnNapisyClick(); }); });
  connect(btnTlo, &QPushButton::clicked, this, [this] { command([this] { btnTloClick(); }); });
  connect(btnUstawPoziomyJasnosci, &QPushButton::clicked, this,
          [this] { command([this] { btnUstawPoziomyJasnosciClick(); }); });
  connect(btnWyjdz, &QPushButton::clicked, this, [this] { command([this] { btnWyjdzClick(); }); });
  connect(btnAdvanced, &QPushButton::clicked, this, [this] { command([this] { btnAdvancedClick(); }); });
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
  connect(btnRestart, &QPushButton::clicked, this, [this] { command([this] { btnRestartClick(); }); });
  connect(btnSetDateTime, &QPushButton::clicked, this,
          [this] { command([this] { btnSetDateTimeClick(); }); });
  connect(bUstawIP, &QPushButton::clicked, this, [this] { command([this] { bUstawIPClick(); }); });
  connect(bNoweUstawienia, &QPushButton::clicked, this,
          [this] { command([this] { bNoweUstawieniaClick(); }); });
  connect(bStart, &QPushButton::clicked, this, [this] { command([this] { bStartClick(); }); });
  connect(bStop, &QPushButton::clicked, this, [this] { command([this] { bStopClick(); }); });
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
  if (TimerTest.isActive()) bStopClick();
  ctx_.link.SendConfigsToLED();
}

DisplayPause TFormPrefs::pauseDisplays() {
  return ctx_.displays != nullptr ? ctx_.displays->pause() : DisplayPause{};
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

std::uint32_t TFormPrefs::lampColour(int n) const {
  if (n < 1 || n > 11) return 0;
  return sLED[static_cast<std::size_t>(n)]->property("colour").toUInt();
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
  ctx_.settings.cbStartWindows = checked;
  if (ctx_.runOpenRegistry) ctx_.runOpenRegistry(checked);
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

void TFormPrefs::bUstawIPClick() {
  cbAutomatTest->setChecked(false);
  (void)ctx_.link.SendNewAddress(eIP->text().toStdString(), eMAC->text().toStdString(),
                                 eHost->text().toStdU16String(),
                                 [this] { return eIPOld->text().toStdString(); });
}

void TFormPrefs::bNoweUstawieniaClick() {
  const std::string f1 = eWersjaFlash->text().toStdString(), f2 = ePodWersjaFlash->text().toStdString(),
                    f3 = eWersjaFirmware->text().toStdString(), f4 = ePodwersjaFirmware->text().toStdString(),
                    f5 = cPixX->currentText().toStdString(), f6 = cPixY->currentText().toStdString();
  (void)ctx_.link.SendSettings(selectedController(), {f1, f2, f3, f4, f5, f6});
}

void TFormPrefs::bStartClick() { patterns_->bStartClick(); }

void TFormPrefs::bStopClick() { patterns_->bStopClick(); }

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

void TFormPrefs::drawTestText(HallScreen& screen, int x, int y) const {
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
  // Level l is the item "l"; a level the controller holds outside 1..64 has no item and selects none.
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

// ---- uploads ----

TFormPrefs::UploadScope::UploadScope(TFormPrefs& form) : form_(form), pause_(form.pauseDisplays()) {
  ++form_.busy_;
  wasEnabled_ = form_.isEnabled();
  form_.setEnabled(false);
}

TFormPrefs::UploadScope::~UploadScope() {
  // The pause goes with the upload; the window's own pause keeps the timers still until it
  // closes, so no hour push and no hall image interleaves with the window's own traffic.
  pause_.reset();
  form_.setEnabled(wasEnabled_);
  --form_.busy_;
}

// ---- the opener ----

void OpenPreferences(TFormPrefs& form, const PrefsOpener& opener) {
  if (opener.LEDPen != nullptr && opener.LEDBack != nullptr)
    form.setSampleColours(*opener.LEDPen, *opener.LEDBack);
  // However the window ends, the pause goes with the opener.
  const DisplayPause pause = form.pauseDisplays();
  if (opener.show) {
    opener.show();
  } else {
    form.ShowModals();
  }
  if (opener.LEDPen != nullptr) *opener.LEDPen = form.penColour();
  if (opener.LEDBack != nullptr) *opener.LEDBack = form.backColour();
}

}  // namespace pelorin

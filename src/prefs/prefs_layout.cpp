// The preferences window's controls: the groups of the left column and of the right part, each
// with its object names and captions, and their places as the window's room allows.

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/window_caption.h"
#include "platform/window_fonts.h"
#include "prefs/prefs_form.h"

namespace pelorin {
namespace {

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

QStringList numbers(int from, int to) {
  QStringList items;
  for (int i = from; i <= to; ++i) items << QString::number(i);
  return items;
}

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

}  // namespace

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
  // Each sample is heard as the colour it shows, not as its group.
  sNapisy = named(new ColourSample(gbKolory), QStringLiteral("sNapisy"), QStringLiteral("Kolor napisów"));
  sTlo = named(new ColourSample(gbKolory), QStringLiteral("sTlo"), QStringLiteral("Kolor tła"));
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
  // No label stands beside the effect: it is heard as what it chooses.
  cbEffect = named(new QComboBox(gbTestPatterns), QStringLiteral("cbEffect"), QStringLiteral("Efekt"));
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
                        QStringLiteral("bPrepareFlash"), QStringLiteral("Przygotowanie"));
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

}  // namespace pelorin

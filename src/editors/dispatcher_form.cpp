/*
 * The dispatcher window's Qt side: it lays out the four option groups above a grid of runs and
 * passes each user action to DispatcherModel. DispatcherGridModel serves the model's cell texts,
 * colours and pictures to the QTableView, and PictureDelegate paints the pictures centred. The
 * option controls are wired to write AppSettings as they change, after loadOptions() has shown the
 * current values. Any handler that returns DispatcherWork goes through runBusy(), which runs it on
 * a jthread with the controls in busyDisabled_ disabled. A queued call to workEnded() then reports
 * any error, re-enables the controls and refreshes the grid on the window thread.
 */
#include "editors/dispatcher_form.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <array>

#include "editors/qt_colour.h"
#include "platform/audio_output.h"
#include "platform/window_caption.h"
#include "platform/window_fonts.h"
#include "platform/window_keys.h"

namespace pelorin {
namespace {

// Cells use the regular weight and column titles use bold; the 10 points are turned into pixels by
// pointPixels.
QFont listFont(bool bold) { return windowFont(FontFace::Tahoma, pointPixels(10), bold); }

// The four 24 x 24 pictures of the list: file present, file missing, announcement on and off.
QPixmap picture(ListaPicture which) {
  // A new QPixmap's pixels are undefined until filled, so the area around each shape is cleared to
  // transparent to let the cell background show through.
  QPixmap pm(24, 24);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  switch (which) {
    case ListaPicture::FilePresent:
    case ListaPicture::FileMissing: {
      // A note; green when its file is there, grey and crossed out in red when not.
      const bool present = which == ListaPicture::FilePresent;
      const QColor ink = present ? QColor(0, 140, 0) : QColor(150, 150, 150);
      p.setPen(QPen(ink, 2));
      p.setBrush(ink);
      // The note is a 7 x 5 head at (5,15), a stem rising from y 17 to y 4 at x 11.5, and a flag
      // running to (18,8).
      p.drawEllipse(QRectF(5, 15, 7, 5));
      p.drawLine(QPointF(11.5, 17), QPointF(11.5, 4));
      p.drawLine(QPointF(11.5, 4), QPointF(18, 8));
      if (!present) {
        p.setPen(QPen(QColor(220, 0, 0), 2.5));
        p.drawLine(4, 4, 20, 20);
        p.drawLine(20, 4, 4, 20);
      }
      break;
    }
    case ListaPicture::On:
    case ListaPicture::Off: {
      // A loudspeaker; with sound waves when on, with a cross when off.
      const bool on = which == ListaPicture::On;
      const QColor ink = on ? QColor(0, 100, 200) : QColor(120, 120, 120);
      QPainterPath body;
      body.moveTo(3, 9);
      body.lineTo(7, 9);
      body.lineTo(12, 4);
      body.lineTo(12, 20);
      body.lineTo(7, 15);
      body.lineTo(3, 15);
      body.closeSubpath();
      p.fillPath(body, ink);
      p.setPen(QPen(on ? ink : QColor(220, 0, 0), 2));
      if (on) {
        // QPainter arc angles are in sixteenths of a degree, so each arc runs from -60° to +60°
        // and opens to the right of the speaker body.
        p.drawArc(QRectF(10, 7, 8, 10), -60 * 16, 120 * 16);
        p.drawArc(QRectF(10, 3, 12, 18), -60 * 16, 120 * 16);
      } else {
        p.drawLine(15, 8, 21, 16);
        p.drawLine(21, 8, 15, 16);
      }
      break;
    }
  }
  return pm;
}

// What a picture of the "Gadaj" and "Play" columns says, for a screen reader.
QString pictureName(ListaPicture which) {
  switch (which) {
    case ListaPicture::FilePresent:
      return QStringLiteral("Odtwórz plik dźwiękowy");
    case ListaPicture::FileMissing:
      return QStringLiteral("Brak pliku dźwiękowego");
    case ListaPicture::On:
      return QStringLiteral("Zapowiedź włączona");
    case ListaPicture::Off:
      return QStringLiteral("Zapowiedź wyłączona");
  }
  // This is reached only for a value outside the four enumerators, such as an int cast to
  // ListaPicture; it gives an empty name.
  return {};
}

}  // namespace

// The grid's view of the list: texts, colours and pictures come from the model.
class DispatcherGridModel final : public QAbstractTableModel {
 public:
  explicit DispatcherGridModel(DispatcherModel& model) : model_(model) {
    // Casting index i to ListaPicture keeps pictures_ in enum order (0..3), so data() can index it
    // directly by the picture the model returns.
    for (int i = 0; i < 4; ++i)
      pictures_[static_cast<std::size_t>(i)] = picture(static_cast<ListaPicture>(i));
  }
  int rowCount(const QModelIndex& parent) const override {
    // The table is flat: a valid parent has no child rows, and the top level has one row per list
    // entry.
    return parent.isValid() ? 0 : model_.ListaCount();
  }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kListaColumns; }
  QVariant data(const QModelIndex& index, int role) const override {
    // View rows are 0-based and the model's rows are 1-based, so view row 0 shows Lista(1).
    const int row = index.row() + 1;
    const int col = index.column();
    switch (role) {
      case Qt::DisplayRole:
        return QString::fromStdString(model_.cellText(row, col));
      case Qt::ForegroundRole:
        // The model gives colours in 0x00BBGGRR order and bgr turns that into the colour Qt draws
        // with; every cell of a row shares that row's text colour.
        return bgr(model_.rowColour(row));
      case Qt::FontRole:
        return listFont(false);
      case Qt::TextAlignmentRole:
        return col == kPathColumn ? QVariant(Qt::AlignLeft | Qt::AlignTop) : QVariant(Qt::AlignCenter);
      case Qt::DecorationRole:
        // For a text cell cellPicture is empty, so there is no decoration and PictureDelegate
        // falls back to ordinary painting.
        if (const auto pic = model_.cellPicture(row, col)) return pictures_[static_cast<std::size_t>(*pic)];
        return {};
      case Qt::AccessibleTextRole:
        // A picture cell is heard by what its picture shows, a text without its aligning blanks.
        if (const auto pic = model_.cellPicture(row, col)) return pictureName(*pic);
        return QString::fromStdString(model_.cellText(row, col)).trimmed();
      default:
        return {};
    }
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal) return {};
    // section stays within 0..kListaColumns-1 because columnCount reports exactly that many
    // columns.
    if (role == Qt::DisplayRole) return QString::fromUtf8(listaTitles()[static_cast<std::size_t>(section)]);
    if (role == Qt::FontRole) return listFont(true);
    return {};
  }
  void reset() {
    // The list itself lives in DispatcherModel and is already rebuilt, so an empty begin/end pair
    // is enough to make the view re-read the row count and every cell.
    beginResetModel();
    endResetModel();
  }
  void repaint() {
    // The row count stays the same, so this only marks every cell as changed. With no rows it does
    // nothing, because index(-1, …) would be invalid.
    if (rowCount({}) > 0) emit dataChanged(index(0, 0), index(rowCount({}) - 1, kListaColumns - 1));
  }

 private:
  DispatcherModel& model_;
  std::array<QPixmap, 4> pictures_;
};

namespace {

// Draws the "Gadaj" and "Play" pictures centred in their cells.
class PictureDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QVariant deco = index.data(Qt::DecorationRole);
    // Cells that carry no pixmap are painted as usual, text included.
    if (!deco.canConvert<QPixmap>()) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    // The style draws the cell's background and selection with the icon and text removed, so the
    // highlight still shows without the picture appearing at its default left-hand spot.
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    plain.icon = {};
    plain.features &= ~QStyleOptionViewItem::HasDecoration;
    plain.text.clear();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &plain, painter);
    const QPixmap pm = deco.value<QPixmap>();
    const QRect r = option.rect;
    // Example: in the 36-pixel "Play" column a 24-pixel picture starts at left + (18 − 12) = left
    // + 6; with 24-pixel rows its top offset is 0.
    painter->drawPixmap(r.left() + (r.width() / 2 - pm.width() / 2),
                        r.top() + (r.height() / 2 - pm.height() / 2), pm);
  }
};

// Close margins, so the four option groups stand side by side within the window's 1097 pixels.
void compact(QLayout* l) {
  l->setContentsMargins(6, 4, 6, 6);
  l->setSpacing(4);
}

// A label beside its control; it names the control to a screen reader too.
QLabel* labelFor(const QString& text, QWidget* control) {
  // The label takes the control's current parent widget and becomes its buddy, so the control must
  // already be parented when this is called.
  auto* l = new QLabel(text, control->parentWidget());
  l->setBuddy(control);
  return l;
}

void addVolumeItems(QComboBox& volume) {
  // This adds 11 items, 0% to 100% in steps of 10, so item i means i × 10 percent; the settings
  // store the item index, not the percentage.
  for (int v = 0; v <= 100; v += 10) volume.addItem(QStringLiteral("%1%").arg(v));
}

}  // namespace

TFormDyspozytor::TFormDyspozytor(sRozklad& rozklad, AppSettings& settings, MessageBoxes& boxes,
                                 FileDialogs& files, DispatcherSound sound, ErrorSink report, QWidget* parent)
    : QDialog(parent), model_(rozklad, settings, boxes, files, std::move(sound), std::move(report)) {
  setObjectName(QStringLiteral("FormDyspozytor"));
  setWindowTitle(QStringLiteral("Dyspozytor i dźwięki"));
  nameAfterCaption(this);
  setModal(true);
  setFont(windowFont(FontFace::Tahoma, 11));
  // The grid model is owned through grid_ rather than by a Qt parent, and it is created only after
  // model_, which it refers to.
  grid_ = std::make_unique<DispatcherGridModel>(model_);
  busyTimer_ = new QTimer(this);
  // While work runs, this timer asks pBar to repaint every 100 ms.
  busyTimer_->setInterval(100);
  buildLayout();
}

TFormDyspozytor::~TFormDyspozytor() {
  // Work still running is told to stop; its hand-backs no longer wait for this window.
  handover_.shutDown();
  if (worker_.joinable()) {
    worker_.request_stop();
    worker_.join();
  }
}

void TFormDyspozytor::buildLayout() {
  auto* root = new QVBoxLayout(this);
  compact(root);
  top_ = new QWidget(this);
  auto* top = new QHBoxLayout(top_);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(4);
  root->addWidget(top_);
  QGroupBox* slowne = buildSpeechGroup();
  top->addWidget(slowne);
  QGroupBox* pokaz = buildShowingGroup();
  top->addWidget(pokaz);
  QGroupBox* dzwiek = buildChimeGroup();
  top->addWidget(dzwiek);
  top->addWidget(buildMakingGroup(), 1);
  root->addWidget(buildGrid(), 1);
  resize(1097, 562);
  enterPressesOnlyTheDefault(*this);  // the window has no default button
  // The making group itself is not on this list, only its controls, so pBar stays enabled and
  // keeps showing progress while everything else is disabled.
  busyDisabled_ = {slowne, pokaz, dzwiek, eZapowiedz, btnAll, btnMakeSelect, btnSayOne, sg};

  // loadOptions runs before wire, so showing the stored values cannot fire any of the handlers
  // that write settings.
  loadOptions();
  wire();
}

// "Zapowiedzi słowne"
QGroupBox* TFormDyspozytor::buildSpeechGroup() {
  auto* slowne = new QGroupBox(QStringLiteral("Zapowiedzi słowne"), top_);
  auto* sl = new QGridLayout(slowne);
  compact(sl);
  cbOdtwarzajSlowne = new QCheckBox(QStringLiteral("Odtwarzaj zapowiedzi słowne"), slowne);
  named(cbOdtwarzajSlowne, QStringLiteral("cbOdtwarzajSlowne"), cbOdtwarzajSlowne->text());
  // This caption is only a starting text; cCommingKursChange replaces it with the chosen lead time
  // when ShowModals runs.
  cbOdtwarzajPrzed = new QCheckBox(QString::fromStdString(przedCaption(10)), slowne);
  named(cbOdtwarzajPrzed, QStringLiteral("cbOdtwarzajPrzed"), cbOdtwarzajPrzed->text());
  cbVolume = new QComboBox(slowne);
  // Two boxes carry the label "Głośność:"; each is heard as the volume it sets.
  named(cbVolume, QStringLiteral("cbVolume"), QStringLiteral("Głośność zapowiedzi"));
  addVolumeItems(*cbVolume);
  sl->addWidget(cbOdtwarzajSlowne, 0, 0, 1, 2);
  sl->addWidget(cbOdtwarzajPrzed, 1, 0, 1, 2);
  sl->addWidget(labelFor(QStringLiteral("Głośność:"), cbVolume), 2, 0);
  sl->addWidget(cbVolume, 2, 1);
  return slowne;
}

// "Opcje pokazywania na wyświetlaczu"
QGroupBox* TFormDyspozytor::buildShowingGroup() {
  auto* pokaz = new QGroupBox(QStringLiteral("Opcje pokazywania na wyświetlaczu"), top_);
  auto* pl = new QGridLayout(pokaz);
  compact(pl);
  cCommingKurs = new QComboBox(pokaz);
  named(cCommingKurs, QStringLiteral("cCommingKurs"), QStringLiteral("Nadchodzący kurs (min)"));
  cAfterKurs = new QComboBox(pokaz);
  named(cAfterKurs, QStringLiteral("cAfterKurs"), QStringLiteral("Ile po kursie (min)"));
  // The combos get 31 items, 0 to 30 minutes, so an item's index equals its minute count; wire
  // stores that index.
  for (int m = 0; m <= 30; ++m) {
    cCommingKurs->addItem(QString::fromStdString(minuteItem(m)));
    cAfterKurs->addItem(QString::fromStdString(minuteItem(m)));
  }
  pl->addWidget(labelFor(QStringLiteral("Nadchodzący kurs (min)"), cCommingKurs), 0, 0);
  pl->addWidget(cCommingKurs, 0, 1);
  pl->addWidget(labelFor(QStringLiteral("Ile po kursie (min)"), cAfterKurs), 1, 0);
  pl->addWidget(cAfterKurs, 1, 1);
  return pokaz;
}

// "Dźwięk zapowiedzi"
QGroupBox* TFormDyspozytor::buildChimeGroup() {
  auto* dzwiek = new QGroupBox(QStringLiteral("Dźwięk zapowiedzi"), top_);
  auto* dl = new QGridLayout(dzwiek);
  compact(dl);
  cbOdtwarzajDzwiek = new QCheckBox(QStringLiteral("Odtwarzaj dźwięk przed zapowiedzią"), dzwiek);
  named(cbOdtwarzajDzwiek, QStringLiteral("cbOdtwarzajDzwiek"), cbOdtwarzajDzwiek->text());
  btnWybierzDzwiek = new QPushButton(QStringLiteral("Wybierz dźwięk"), dzwiek);
  named(btnWybierzDzwiek, QStringLiteral("btnWybierzDzwiek"), btnWybierzDzwiek->text());
  btnOdtworz = new QPushButton(QStringLiteral("Odtwórz"), dzwiek);
  named(btnOdtworz, QStringLiteral("btnOdtworz"), btnOdtworz->text());
  cbDzwiekVolume = new QComboBox(dzwiek);
  named(cbDzwiekVolume, QStringLiteral("cbDzwiekVolume"), QStringLiteral("Głośność dźwięku"));
  addVolumeItems(*cbDzwiekVolume);
  lDzwiek = new QLabel(dzwiek);
  lDzwiek->setAlignment(Qt::AlignCenter);
  // A long chosen path is cut at the group's edges rather than widening the window.
  lDzwiek->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  named(lDzwiek, QStringLiteral("lDzwiek"));  // heard as the path it shows
  dl->addWidget(cbOdtwarzajDzwiek, 0, 0, 1, 4);
  dl->addWidget(btnWybierzDzwiek, 1, 0);
  dl->addWidget(btnOdtworz, 1, 1);
  dl->addWidget(labelFor(QStringLiteral("Głośność:"), cbDzwiekVolume), 1, 2);
  dl->addWidget(cbDzwiekVolume, 1, 3);
  dl->addWidget(lDzwiek, 2, 0, 1, 4);
  return dzwiek;
}

// "Twórz zapowiedzi"
QGroupBox* TFormDyspozytor::buildMakingGroup() {
  auto* tworz = new QGroupBox(QStringLiteral("Twórz zapowiedzi"), top_);
  auto* tl = new QGridLayout(tworz);
  compact(tl);
  eZapowiedz = new QLineEdit(tworz);
  named(eZapowiedz, QStringLiteral("eZapowiedz"), tworz->title());  // the announcement the group makes
  pBar = new QProgressBar(this);
  named(pBar, QStringLiteral("pBar"));
  pBar->setTextVisible(false);
  btnAll = new QPushButton(QStringLiteral("Twórz ALL"), tworz);
  named(btnAll, QStringLiteral("btnAll"), btnAll->text());
  btnMakeSelect = new QPushButton(QStringLiteral("Twórz zaznaczoną"), tworz);
  named(btnMakeSelect, QStringLiteral("btnMakeSelect"), btnMakeSelect->text());
  btnSayOne = new QPushButton(QStringLiteral("Powiedz zaznaczoną"), tworz);
  named(btnSayOne, QStringLiteral("btnSayOne"), btnSayOne->text());
  tl->addWidget(eZapowiedz, 0, 0, 1, 3);
  tl->addWidget(pBar, 1, 0, 1, 3);
  tl->addWidget(btnAll, 2, 0);
  tl->addWidget(btnMakeSelect, 2, 1);
  tl->addWidget(btnSayOne, 2, 2);
  return tworz;
}

QTableView* TFormDyspozytor::buildGrid() {
  sg = new QTableView(this);
  named(sg, QStringLiteral("sg"), windowTitle());  // the runs and their announcements
  sg->setModel(grid_.get());
  sg->setItemDelegate(new PictureDelegate(sg));
  sg->verticalHeader()->hide();
  // A row height of 24 matches the 24 x 24 pictures.
  sg->verticalHeader()->setDefaultSectionSize(24);
  sg->setSelectionMode(QAbstractItemView::SingleSelection);
  // Selection works per cell because the handlers act on the selected column ("Gadaj", "Play", the
  // path), not only on the row.
  sg->setSelectionBehavior(QAbstractItemView::SelectItems);
  // Cells cannot be edited in place; a row changes only through the click and double-click
  // handlers.
  sg->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sg->setWordWrap(false);
  for (int c = 0; c < kListaColumns; ++c) sg->setColumnWidth(c, kListaWidths[static_cast<std::size_t>(c)]);
  tabLeavesGrid(*sg);
  return sg;
}

// The options write the settings as they change, from the values loadOptions() showed on.
void TFormDyspozytor::wire() {
  // cCommingKurs has its own handler because, besides storing the setting, it rewrites
  // cbOdtwarzajPrzed's caption.
  connect(cCommingKurs, &QComboBox::currentIndexChanged, this, [this](int i) { cCommingKursChange(i); });
  connect(cAfterKurs, &QComboBox::currentIndexChanged, this, [this](int i) {
    // A combo reports −1 when it has no current item; the guard keeps that from being stored as a
    // huge unsigned value.
    if (i >= 0) model_.settings().cAfterKurs = static_cast<std::uint32_t>(i);
  });
  connect(cbVolume, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (i >= 0) model_.settings().cbVolume = static_cast<std::uint32_t>(i);
  });
  connect(cbDzwiekVolume, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (i >= 0) model_.settings().cbDzwiekVolume = static_cast<std::uint32_t>(i);
  });
  connect(cbOdtwarzajSlowne, &QCheckBox::toggled, this,
          [this](bool on) { model_.settings().cbOdtwarzajSlowne = on; });
  connect(cbOdtwarzajPrzed, &QCheckBox::toggled, this,
          [this](bool on) { model_.settings().cbOdtwarzajPrzed = on; });
  connect(cbOdtwarzajDzwiek, &QCheckBox::toggled, this,
          [this](bool on) { model_.settings().cbOdtwarzajDzwiek = on; });
  connect(btnWybierzDzwiek, &QPushButton::clicked, this, [this] {
    // The model asks for the file through FileDialogs and stores it in settings.lDzwiek; the label
    // then re-reads it from there, whether or not a file was chosen.
    model_.WybierzDzwiekClick();
    lDzwiek->setText(QString::fromStdString(model_.settings().lDzwiek));
  });
  // OdtworzClick always returns work; false gives the moving bar instead of a row count.
  connect(btnOdtworz, &QPushButton::clicked, this, [this] { runBusy(model_.OdtworzClick(), false); });
  // textEdited fires only for the user's typing, not for setText, so the model's own text written
  // into the box does not loop back.
  connect(eZapowiedz, &QLineEdit::textEdited, this,
          [this](const QString& t) { model_.eZapowiedz = t.toStdString(); });
  connect(btnAll, &QPushButton::clicked, this, [this] { btnAllClick(); });
  connect(btnMakeSelect, &QPushButton::clicked, this, [this] { btnMakeSelectClick(); });
  connect(btnSayOne, &QPushButton::clicked, this, [this] { btnSayOneClick(); });
  connect(sg->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) {
            // The model's handler takes the column first and a 1-based row.
            if (current.isValid()) sgSelectCell(current.column(), current.row() + 1);
          });
  // Qt emits clicked on release, after currentChanged has moved the selection, so sgClick acts on
  // the cell just clicked.
  connect(sg, &QTableView::clicked, this, [this](const QModelIndex&) { sgClick(); });
  connect(sg, &QTableView::doubleClicked, this, [this](const QModelIndex&) { sgDblClick(); });
  connect(busyTimer_, &QTimer::timeout, this, [this] { pBar->update(); });
}

void TFormDyspozytor::loadOptions() {
  const AppSettings& s = model_.settings();
  // Only the combos are blocked, so setting their indexes writes nothing back and skips the
  // caption handler. The check boxes are not blocked: their handlers write back the same values
  // just read.
  const QSignalBlocker b1(cCommingKurs), b2(cAfterKurs), b3(cbVolume), b4(cbDzwiekVolume);
  cCommingKurs->setCurrentIndex(comboIndex(s.cCommingKurs, kMinuteItems));
  cAfterKurs->setCurrentIndex(comboIndex(s.cAfterKurs, kMinuteItems));
  cbVolume->setCurrentIndex(comboIndex(s.cbVolume, kVolumeItems));
  cbDzwiekVolume->setCurrentIndex(comboIndex(s.cbDzwiekVolume, kVolumeItems));
  cbOdtwarzajSlowne->setChecked(s.cbOdtwarzajSlowne);
  cbOdtwarzajPrzed->setChecked(s.cbOdtwarzajPrzed);
  cbOdtwarzajDzwiek->setChecked(s.cbOdtwarzajDzwiek);
  lDzwiek->setText(QString::fromStdString(s.lDzwiek));
}

void TFormDyspozytor::MakeLista() {
  model_.MakeLista();
  // The row count may have changed, so the view is reset rather than just repainted.
  grid_->reset();
}

void TFormDyspozytor::ShowModals() {
  // The list and options are refreshed before exec(), which blocks until the window closes.
  MakeLista();
  // The settings were read at start (after this window was made): show them as they stand now.
  loadOptions();
  // This is called directly because the combo's signal was blocked in loadOptions, so the caption
  // would otherwise keep the lead time shown before.
  cCommingKursChange(cCommingKurs->currentIndex());
  eZapowiedz->setText(QString::fromStdString(model_.eZapowiedz));
  exec();
}

void TFormDyspozytor::cCommingKursChange(int index) {
  if (index >= 0) model_.settings().cCommingKurs = static_cast<std::uint32_t>(index);
  const QString caption =
      QStringLiteral("Odtwarzaj na ") + cCommingKurs->currentText() + QStringLiteral(" przed przyjazdem");
  cbOdtwarzajPrzed->setText(caption);
  cbOdtwarzajPrzed->setAccessibleName(caption);
}

void TFormDyspozytor::sgSelectCell(int col, int row) {
  model_.sgSelectCell(col, row);
  eZapowiedz->setText(QString::fromStdString(model_.eZapowiedz));
}

void TFormDyspozytor::sgClick() {
  // A click that arrives while work is still running does nothing.
  if (busy()) return;
  model_.sgClick();
  refreshGrid();
}

void TFormDyspozytor::sgDblClick() {
  if (busy()) return;
  // "Play" returns work to run. "Ścieżka dzwięku" has already asked for its file by the time this
  // returns, so the refresh shows the new path either way.
  if (std::optional<DispatcherWork> work = model_.sgDblClick()) runBusy(std::move(*work), false);
  refreshGrid();
}

void TFormDyspozytor::btnSayOneClick() {
  if (busy()) return;
  // The box is copied as it stands, so the spoken text is exactly what is shown.
  model_.eZapowiedz = eZapowiedz->text().toStdString();
  runBusy(model_.btnSayOneClick(), false);
}

void TFormDyspozytor::btnAllClick() {
  if (busy()) return;
  // Each call arrives on the window thread after a row is done. It resizes the bar to the total,
  // moves it to the rows done, and shows that row's text and state.
  auto work = model_.btnAllClick(handover_, [this](int done, int total) {
    pBar->setRange(0, total);
    pBar->setValue(done);
    eZapowiedz->setText(QString::fromStdString(model_.eZapowiedz));
    refreshGrid();
  });
  // An empty list, or a selection past its end, gives no work, and the window is never made busy.
  if (!work) return;
  // The bar starts empty at 0 of ListaCount; passing true keeps runBusy from switching it to the
  // moving bar.
  pBar->setRange(0, model_.ListaCount());
  pBar->setValue(0);
  runBusy(std::move(*work), true);
}

void TFormDyspozytor::btnMakeSelectClick() {
  if (busy()) return;
  model_.eZapowiedz = eZapowiedz->text().toStdString();
  // Only one row is made, so progress just refreshes the grid and the bar keeps moving.
  auto work = model_.btnMakeSelectClick(handover_, [this](int, int) { refreshGrid(); });
  if (!work) return;
  runBusy(std::move(*work), false);
}

void TFormDyspozytor::runBusy(DispatcherWork work, bool withProgress) {
  // Any earlier worker is joined before a new one replaces it; assigning over a joinable jthread
  // would otherwise request its stop first.
  if (worker_.joinable()) worker_.join();
  setBusy(true);
  // A range of (0,0) makes QProgressBar show its busy animation instead of a value.
  if (!withProgress) pBar->setRange(0, 0);  // a moving bar while the sound plays or the file is made
  workDone_ = false;
  // The sound service runs speech and encoding on threads ten nice steps below their caller; this
  // thread stays at the window thread's level so those steps are not taken twice (nice 19 starves
  // on a busy machine), and playing a file is light work.
  worker_ = std::jthread([this, work = std::move(work)](std::stop_token stop) {
    // The action ends at an error, as any handler's does, and the window goes on; the error is
    // said on the window thread.
    std::string error;
    try {
      work(stop);
    } catch (const std::exception& e) {
      error = e.what();
    } catch (...) {
      error = "nieznany błąd";
    }
    audio::releaseThread();
    // The queued call runs workEnded on the window thread. With this window as the context, the
    // call is dropped if the window is gone by then.
    QMetaObject::invokeMethod(
        this, [this, error] { workEnded(error); }, Qt::QueuedConnection);
  });
}

void TFormDyspozytor::workEnded(const std::string& error) {
  // The worker posts this call as its last step, so the join only waits for the thread to finish
  // returning.
  if (worker_.joinable()) worker_.join();
  if (!error.empty()) model_.reportFailure(error);
  workDone_ = true;
  setBusy(false);
  // Example: with an empty list this gives range (0,1), not (0,0), which would keep the busy
  // animation running after the work ends.
  pBar->setRange(0, std::max(1, model_.ListaCount()));
  eZapowiedz->setText(QString::fromStdString(model_.eZapowiedz));
  refreshGrid();
}

void TFormDyspozytor::setBusy(bool on) {
  // The same widgets are switched both ways, so whatever a busy period disabled is enabled again
  // when it ends.
  for (QWidget* w : busyDisabled_) w->setEnabled(!on);
  if (on) {
    busyTimer_->start();
  } else {
    busyTimer_->stop();
  }
}

void TFormDyspozytor::waitUntilIdle() {
  while (busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The whole grid is marked changed, since a handler may change any row's picture, colour or path.
void TFormDyspozytor::refreshGrid() { grid_->repaint(); }

void TFormDyspozytor::closeEvent(QCloseEvent* event) {
  // Closing, like Escape through reject(), is refused while work runs, so the dialog cannot end
  // with a worker still writing into the model.
  if (busy()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TFormDyspozytor::reject() {
  if (busy()) return;
  QDialog::reject();
}

}  // namespace pelorin

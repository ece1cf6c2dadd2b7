/*
 * Edits one bay's schedule for today in a modal dialog that works on a private copy. The table
 * model and delegate read that copy along with the dialog's RowSelected, RowMouse and ColMouse.
 * The dialog's event filter turns a grid click into a selection. A double-click on the run column
 * goes to ToggleGoesToday. A double-click on the departure column opens the minute picker lbGodz,
 * whose choice goes through MoveDeparture. Every change ends in CreateSG, which resets the model
 * and restores the selection; ShowModals hands back the copy only after Zastosuj, and
 * PokazDzisiejszeKursy passes the outcome to StoreDaySchedule.
 */
#include "editors/day_schedule.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "editors/day_schedule_model.h"
#include "editors/qt_colour.h"
#include "platform/window_caption.h"
#include "platform/window_keys.h"

namespace pelorin {
namespace {

// Pixel widths in column order; the header sections are fixed, so these widths stay.
constexpr std::array<int, DayScheduleColumns> columnWidths{32, 45, 76, 226, 211, 200, 117};

const QString& hintKurs() {
  // Built once on first use and returned by reference.
  static const QString t = QStringLiteral("Kliknij dwukrotnie myszką by aktywować lub deaktywować kurs");
  return t;
}
const QString& hintOdjazd() {
  static const QString t = QStringLiteral("Kliknij dwukrotnie myszką by zmienić czas odjazdu kursu autobusu");
  return t;
}
const QString& hintPicker() {
  static const QString t = QStringLiteral("Wybierz podaną godzinę lub opuść klikając poza obszarem godzin");
  return t;
}

}  // namespace

int DayScheduleTableModel::rowCount(const QModelIndex& parent) const {
  // One row per schedule entry. Entries are numbered from 1, which is why the model adds 1 to
  // index.row().
  return parent.isValid() ? 0 : h_.count();
}
int DayScheduleTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : DayScheduleColumns;
}

QVariant DayScheduleTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole)
    return qs(DayScheduleCells(h_, index.row() + 1)[static_cast<std::size_t>(index.column())]);
  if (role == Qt::AccessibleTextRole) return qs(DayScheduleCellWords(h_, index.row() + 1, index.column()));
  return {};
}

QVariant DayScheduleTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Headers give display text only.
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
      section >= DayScheduleColumns)
    return {};
  return qs(DayScheduleHeader()[static_cast<std::size_t>(section)]);
}

void DayScheduleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  const int row = index.row() + 1;
  const int col = index.column();
  if (col == hcLp) {
    // The fixed first column is the grid's own.
    painter->fillRect(option.rect, option.palette.button());
    painter->setPen(option.palette.buttonText().color());
    painter->drawText(option.rect, Qt::AlignCenter, index.data().toString());
    return;
  }
  QPainter& p = *painter;
  p.save();
  p.setClipRect(option.rect);
  const QRect r = option.rect.adjusted(-4, 0, 0, 0);
  // Texts that start at the left edge start at the cell's own: the 4 pixels the fill reaches
  // further left are clipped away, and with them the first letter's stem.
  const QRect inCell = option.rect;
  // The highlight follows the dialog's RowSelected, not the view's own selection.
  const QColor back = row == form_.RowSelected ? bgr(0xF2DAA7) : option.palette.base().color();
  const sRelacjaHarmonogram& e = form_.harmonogram().entry(row);
  const auto type = DayScheduleTypeOf(e.typ);
  // A type code no list knows (old or foreign files) is drawn black, whatever the palette.
  const QColor ink = bgr(type ? type->colour : 0x000000);
  const QString text = index.data().toString();
  p.fillRect(r, back);
  p.setPen(ink);
  switch (col) {
    case hcKurs: {
      const QRect in = r.adjusted(3, 3, -3, -3);
      const int d = in.height();
      // The run cell holds "T" for a going run, which gets one colour pair, and any other text
      // gets the other. The circle's diameter is the inner height and it sits at the left.
      const bool goes = text == QLatin1String("T");
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setPen(bgr(goes ? 0x008000 : 0x0000A0));
      p.setBrush(bgr(goes ? 0x00D000 : 0x0000F0));
      p.drawEllipse(QRect(in.left(), in.top(), d, d).adjusted(0, 0, -1, -1));
      break;
    }
    case hcOdjazd: {
      // "7:05" draws "7" large and "05" smaller beside it, moved right by the hour's width plus 3
      // and down by 3; text without a colon is drawn as hour only.
      const qsizetype colon = text.indexOf(QLatin1Char(':'));
      const QString hour = colon < 0 ? text : text.left(colon);
      const QString minutes = colon < 0 ? QString() : text.mid(colon + 1, 2);
      const QFont big = pointFont(FontFace::Tahoma, 24, FontWeight::Bold);
      p.setFont(big);
      const int w = QFontMetrics(big).horizontalAdvance(hour);
      p.drawText(inCell, Qt::AlignLeft | Qt::AlignTop, hour);
      p.setFont(pointFont(FontFace::Tahoma, 14, FontWeight::Bold));
      p.drawText(inCell.adjusted(w + 3, 3, 0, 0), Qt::AlignLeft | Qt::AlignTop, minutes);
      break;
    }
    case hcCel:
      p.setFont(pointFont(FontFace::Tahoma, 16, FontWeight::Bold));
      p.drawText(inCell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
      break;
    case hcPrzez1:
    case hcPrzez2:
      p.setFont(pointFont(FontFace::Tahoma, 12));
      p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text);
      break;
    default:
      p.setFont(pointFont(FontFace::Tahoma, 10, FontWeight::Regular, true));
      p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text);
      break;
  }
  // The hover outline marks only the two columns that a double-click acts on.
  if (row == form_.RowMouse && col == form_.ColMouse && (col == hcKurs || col == hcOdjazd)) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(bgr(0x808080));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  }
  p.restore();
}

TFormHarmonogram::TFormHarmonogram(QWidget* parent)
    : QDialog(parent), myHarmo(std::make_unique<sHarmonogram>()) {
  setObjectName(QStringLiteral("TFormHarmonogram"));
  nameAfterCaption(this);  // the caption names the bay, set as each opening shows it
  setModal(true);
  resize(941, 587);

  makeGrid();
  layOut(makePanel());
  makePicker();
  // After the picker is made: the grid's events go through this window's filter.
  tabLeavesGrid(*sg);
  enterPressesOnlyTheDefault(*this);  // "Zastosuj" stays the default

  wireActions();
}

void TFormHarmonogram::makeGrid() {
  // The model keeps a reference to *myHarmo. ShowModals assigns into that object and never
  // replaces it, so the reference stays valid.
  model_ = new DayScheduleTableModel(*myHarmo, this);
  sg = new QTableView(this);
  sg->setObjectName(QStringLiteral("sg"));
  // The grid is the bay's schedule the caption names.
  connect(this, &QWidget::windowTitleChanged, sg, &QWidget::setAccessibleName);
  sg->setModel(model_);
  sg->setItemDelegate(new DayScheduleDelegate(*this, sg));
  sg->setFont(pixelFont(FontFace::Tahoma, 16));
  sg->setSelectionBehavior(QAbstractItemView::SelectRows);
  sg->setSelectionMode(QAbstractItemView::SingleSelection);
  sg->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sg->verticalHeader()->hide();
  sg->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  sg->verticalHeader()->setDefaultSectionSize(40);
  sg->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  sg->horizontalHeader()->setFixedHeight(40);
  for (int c = 0; c < DayScheduleColumns; ++c)
    sg->setColumnWidth(c, columnWidths[static_cast<std::size_t>(c)]);
  // Tracking lets MouseMove reach the filter without a pressed button, which the hover outline and
  // the hints need.
  sg->viewport()->setMouseTracking(true);
  // The viewport's events carry the mouse; the table's own events carry the keys.
  sg->viewport()->installEventFilter(this);
  sg->installEventFilter(this);
}

// The hint and the two buttons along the bottom.
QWidget* TFormHarmonogram::makePanel() {
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("pPanel"));
  auto* row = new QHBoxLayout(panel);
  lHint = new QLabel(panel);
  lHint->setObjectName(QStringLiteral("lHint"));
  lHint->setAlignment(Qt::AlignCenter);
  lHint->setFont(pixelFont(FontFace::Tahoma, 16));
  btnAnuluj = new QPushButton(QStringLiteral("Anuluj"), panel);
  btnAnuluj->setObjectName(QStringLiteral("btnAnuluj"));
  btnAnuluj->setAccessibleName(QStringLiteral("Anuluj"));
  btnZastosuj = new QPushButton(QStringLiteral("Zastosuj"), panel);
  btnZastosuj->setObjectName(QStringLiteral("btnZastosuj"));
  btnZastosuj->setAccessibleName(QStringLiteral("Zastosuj"));
  btnZastosuj->setDefault(true);
  row->addWidget(lHint, 1);
  row->addWidget(btnAnuluj);
  row->addWidget(btnZastosuj);
  return panel;
}

void TFormHarmonogram::layOut(QWidget* panel) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(sg, 1);
  layout->addWidget(panel);
}

// The minute picker of the departure column: hidden until a departure cell is double-clicked.
void TFormHarmonogram::makePicker() {
  lbGodz = new QListWidget(this);
  lbGodz->setObjectName(QStringLiteral("lbGodz"));
  lbGodz->setAccessibleName(QStringLiteral("Odjazd"));  // the departures of the column it sets
  lbGodz->setFont(pixelFont(FontFace::Verdana, 11, FontWeight::Bold));
  lbGodz->setLayoutDirection(Qt::RightToLeft);
  lbGodz->setUniformItemSizes(true);
  // sgDblClick centres this fixed size on the pointer.
  lbGodz->setFixedSize(73, 285);
  lbGodz->setMouseTracking(true);
  lbGodz->viewport()->setMouseTracking(true);
  lbGodz->viewport()->installEventFilter(this);
  lbGodz->installEventFilter(this);
  lbGodz->hide();
}

void TFormHarmonogram::wireActions() {
  connect(lbGodz, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { lbGodzClick(lbGodz->row(item)); });
  connect(btnZastosuj, &QPushButton::clicked, this, [this] {
    // res tells ShowModals which button closed the dialog.
    res = true;
    accept();
  });
  connect(btnAnuluj, &QPushButton::clicked, this, [this] {
    res = false;
    reject();
  });
  // Moving with the keys selects too; the grid's own moves of its current cell (after a rebuild,
  // on focus) are not the operator's and are overridden by showSelection. Moving to another run
  // closes the picker, as a click on the grid does: its minutes are for the run it opened on.
  connect(sg->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            // Changes made by showSelection or by a model reset carry showingSelection_ and are
            // ignored.
            if (showingSelection_ || !current.isValid()) return;
            RowSelected = current.row() + 1, ColSelected = current.column();
            if (lbGodz->isVisible() && RowSelected != pickerRow_) hidePicker();
          });
}

TFormHarmonogram::~TFormHarmonogram() = default;

sHarmonogram TFormHarmonogram::ShowModals(const sHarmonogram& given) {
  lHint->clear();
  // res starts false, so closing the dialog any way other than Zastosuj keeps the given schedule.
  res = false;
  *myHarmo = given;
  hidePicker();
  CreateSG();
  exec();
  // Returns the edited copy only after Zastosuj, and otherwise the caller's schedule unchanged.
  return res ? *myHarmo : given;
}

void TFormHarmonogram::CreateSG() {
  // Every change ends here. SortTracking runs on the copy, then the model is reset under
  // showingSelection_ so that Qt's own current-index moves leave RowSelected alone, and then
  // showSelection restores the selection.
  SortTracking(*myHarmo, 0);
  showingSelection_ = true;
  model_->reset();
  showingSelection_ = false;
  showSelection();
}

void TFormHarmonogram::showSelection() {
  showingSelection_ = true;
  // An out-of-range row leaves the view as it is; a column of -1, from a press right of the last
  // column, selects column 0.
  if (RowSelected >= 1 && RowSelected <= myHarmo->count())
    sg->selectionModel()->setCurrentIndex(model_->index(RowSelected - 1, std::max(ColSelected, 0)),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  showingSelection_ = false;
  // Repaints because the delegate's highlight and hover outline read the dialog's fields.
  sg->viewport()->update();
}

void TFormHarmonogram::selectCell(int row, int col) {
  RowSelected = row;
  ColSelected = col;
  showSelection();
}

void TFormHarmonogram::sgDblClick(QPoint pointer) {
  // The double-click acts on the cell that its first press already selected through the event
  // filter.
  if (RowSelected < 1 || RowSelected > myHarmo->count()) return;
  if (ColSelected == hcKurs) {
    ToggleGoesToday(*myHarmo, RowSelected);
    CreateSG();
  } else if (ColSelected == hcOdjazd) {
    const int time = myHarmo->entry(RowSelected).time;
    // pickerRow_ keeps the run number the picker opened on, for lbGodzClick and for the
    // currentChanged check.
    pickerRow_ = RowSelected;
    pickerMinutes_ = PickerMinutes(time);
    lbGodz->clear();
    for (int m : pickerMinutes_) {
      auto* item = new QListWidgetItem(qs(FormatDeparture(m)), lbGodz);
      item->setData(Qt::AccessibleTextRole, qs(DepartureWords(m)));
      item->setSizeHint(QSize(60, 13));
    }
    // The keyboard goes to the picker, on the run's own departure: the arrows choose, ENTER
    // picks, ESC leaves.
    const auto own = std::find(pickerMinutes_.begin(), pickerMinutes_.end(), time);
    // If the run's own time is among the offered minutes, that item becomes current; otherwise no
    // item is current.
    if (own != pickerMinutes_.end()) lbGodz->setCurrentRow(static_cast<int>(own - pickerMinutes_.begin()));
    // Centres the picker on the pointer in dialog coordinates and keeps its top between 0 and the
    // dialog height minus the picker height.
    const int left = pointer.x() - lbGodz->width() / 2;
    int top = std::max(pointer.y() - lbGodz->height() / 2, 0);
    top = std::min(top, height() - lbGodz->height());
    lbGodz->move(left, top);
    lbGodz->show();
    lbGodz->raise();
    lbGodz->setFocus(Qt::OtherFocusReason);
    CreateSG();
  }
}

void TFormHarmonogram::lbGodzClick(int item) {
  // The picker is hidden first, so focus returns to the grid even when the item is out of range,
  // such as the -1 that currentRow gives with nothing current.
  hidePicker();
  if (item < 0 || item >= static_cast<int>(pickerMinutes_.size())) return;
  // The minutes go to the run the picker opened on; the selection stays on its row number, which
  // may now show another run.
  (void)MoveDeparture(*myHarmo, pickerRow_, pickerMinutes_[static_cast<std::size_t>(item)]);
  CreateSG();
}

void TFormHarmonogram::hidePicker() {
  // The keyboard goes back to the grid, not on to the next control.
  const bool hadFocus = focusWidget() == lbGodz;
  lbGodz->hide();
  if (hadFocus) sg->setFocus(Qt::OtherFocusReason);
}

void TFormHarmonogram::mouseOver(QPoint viewportPos) {
  // rowAt gives -1 off the rows, so RowMouse 0 means no row, and ColMouse is set to -1 to match.
  RowMouse = sg->rowAt(viewportPos.y()) + 1;
  ColMouse = sg->columnAt(viewportPos.x());
  if (RowMouse < 1) ColMouse = -1;
  // The hint follows the column under the mouse and is empty for the columns a double-click
  // ignores.
  lHint->setText(ColMouse == hcKurs ? hintKurs() : ColMouse == hcOdjazd ? hintOdjazd() : QString());
  sg->viewport()->update();
}

bool TFormHarmonogram::eventFilter(QObject* watched, QEvent* event) {
  // Mouse events come from the grid's viewport; key events come from the table itself or from the
  // picker.
  const bool onGrid = watched == sg->viewport();
  const bool onPicker = watched == lbGodz->viewport() || watched == lbGodz;
  switch (event->type()) {
    case QEvent::MouseMove:
      if (onGrid) mouseOver(static_cast<QMouseEvent*>(event)->position().toPoint());
      if (onPicker) lHint->setText(hintPicker());
      break;
    case QEvent::MouseButtonPress:
      if (onGrid) {
        // A press on the grid closes any open picker before it selects.
        hidePicker();
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        // A press below the last row changes nothing; a press right of the last column sets
        // ColSelected to -1.
        if (sg->rowAt(pos.y()) >= 0) selectCell(sg->rowAt(pos.y()) + 1, sg->columnAt(pos.x()));
      }
      break;
    case QEvent::MouseButtonDblClick:
      if (onGrid) {
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        // Mapped to dialog coordinates, where the picker is placed; returning true keeps the table
        // from handling the double-click.
        sgDblClick(sg->viewport()->mapTo(this, pos));
        return true;
      }
      break;
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // ESC closes the picker only while it is visible; otherwise ESC passes on to the dialog, and
      // QDialog treats it as a cancel.
      if ((watched == sg || onPicker) && key == Qt::Key_Escape && lbGodz->isVisible()) {
        hidePicker();
        return true;
      }
      // ENTER in the picker picks its entry; it never reaches the window's default button.
      if (watched == lbGodz && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        lbGodzClick(lbGodz->currentRow());
        return true;
      }
      break;
    }
    default:
      break;
  }
  return QDialog::eventFilter(watched, event);
}

void TFormHarmonogram::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The picker's position came from the pointer and is not kept in step with the layout, so a
  // resize closes it.
  hidePicker();
}

void PokazDzisiejszeKursy(TFormHarmonogram& form, TodaySchedules& schedules, MessageBoxes& boxes, int nrLED) {
  // With no schedule in the slot for nrLED, nothing opens.
  const sHarmonogram* slot = schedules.slot(nrLED);
  if (!slot) return;
  form.setWindowTitle(QStringLiteral("Dzisiejsza tabliczka ze stanowiska ") + QString::number(nrLED));
  // The generation and a copy of the given schedule are taken before the modal loop, because the
  // schedules may change while the dialog is open; StoreDaySchedule receives both.
  const std::uint64_t generation = schedules.generation();
  const auto given = std::make_unique<sHarmonogram>(*slot);
  const auto edited = std::make_unique<sHarmonogram>(form.ShowModals(*given));
  // A dialog closed without Zastosuj passes nullopt instead of the edited copy.
  const auto outcome = StoreDaySchedule(schedules, nrLED, generation, *given,
                                        form.applied() ? std::optional<sHarmonogram>(*edited) : std::nullopt);
  if (outcome == DayScheduleStore::RebuiltMeanwhile)
    boxes.inform("Informacja", RebuiltMeanwhileText(), MessageIcon::Warning);
}

}  // namespace pelorin

/*
 * Shows the day grid rows in a Qt table. DayGridTableModel holds the rows and answers display and
 * screen-reader text through DayGridShownText and DayGridCellWords. DayGridDelegate paints each
 * cell from the row itself: a month row as one dark bar, the run cell as a circle and the other
 * cells in the colours HowColor derives from the row's tags. TDayGrid installs both, spans the
 * month rows and keeps a 1-based RowSelected that setRows restores after every rebuild. The
 * showingSelection_ flag tells the grid's own current-index moves apart from the operator's.
 */
#include "editors/day_grid.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "editors/qt_colour.h"

namespace pelorin {
namespace {

// Pixel widths in DayGridColumn order; the header sections are fixed, so these widths stay.
constexpr std::array<int, DayGridColumns> columnWidths{28, 29, 28, 38, 35, 37, 248};
constexpr int gridRowHeight = 18;

// Darkens the top edge and lightens the bottom edge by 48 per channel of the fill colour.
void edgeLines(QPainter& p, const QRect& r, std::int32_t brush) {
  p.setPen(bgr(static_cast<std::uint32_t>(downColor(brush, 48))));
  p.drawLine(r.left(), r.top(), r.right(), r.top());
  p.setPen(bgr(static_cast<std::uint32_t>(upColor(brush, 48))));
  p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
}

}  // namespace

void DayGridTableModel::setRows(std::vector<DayGridRow> rows) {
  // Every row is replaced at once, so the whole model is reset and the view drops its old indexes.
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

int DayGridTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}
int DayGridTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : DayGridColumns;
}

QVariant DayGridTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const DayGridRow& row = rows_[static_cast<std::size_t>(index.row())];
  // The cells are drawn from the rows; their texts are what the grid shows and says.
  if (role == Qt::DisplayRole) return qs(DayGridShownText(row, index.column()));
  if (role == Qt::AccessibleTextRole) return qs(DayGridCellWords(row, index.column()));
  return {};
}

QVariant DayGridTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= DayGridColumns) return {};
  if (role == Qt::DisplayRole) return qs(DayGridHeader()[static_cast<std::size_t>(section)]);
  if (role == Qt::AccessibleTextRole) return qs(DayGridHeaderWords(section));
  return {};
}

void DayGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
  // The delegate expects DayGridTableModel, which is the model TDayGrid installs together with it.
  const auto* model = static_cast<const DayGridTableModel*>(index.model());
  const DayGridRow& row = model->rows()[static_cast<std::size_t>(index.row())];
  // The row's tag cell decides the colours of every cell in the row.
  const std::string& info = row.cells[colInfo];
  QPainter& p = *painter;
  p.save();
  if (row.isMonth()) {
    // The month row is one bar across the grid (its cells are spanned into one).
    const QRect r = option.rect;
    p.fillRect(r, bgr(0x505050));
    edgeLines(p, r, 0x505050);
    p.setFont(pointFont(FontFace::Arial, 8, FontWeight::Bold));
    p.setPen(bgr(0xE0E0E0));
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, qs(EliminateChars(info)));
    p.restore();
    return;
  }
  const std::string& text = row.cells[static_cast<std::size_t>(index.column())];
  // Empty cells also end up here, so they show the button colour instead of the tag colours.
  if (index.column() == colLp || text.empty()) {
    // The fixed first column is the grid's own.
    p.fillRect(option.rect, option.palette.button());
    p.setPen(option.palette.buttonText().color());
    p.drawText(option.rect, Qt::AlignCenter, qs(text));
    p.restore();
    return;
  }
  const sColor c = HowColor(info);
  // The fill reaches 3 pixels past each side, but the clip keeps all painting inside the cell.
  const QRect r = option.rect.adjusted(-3, 0, 3, 0);
  p.setClipRect(option.rect);
  p.fillRect(r, bgr(static_cast<std::uint32_t>(c.Brush)));
  edgeLines(p, option.rect, c.Brush);
  if (index.column() == colKurs) {
    // A going day ("Y") gets a circle as wide as the row is high, centred in the cell; "N" shows
    // only the fill.
    if (text == "Y") {
      const int h = option.rect.height();
      const int left = option.rect.left() + (option.rect.width() - h) / 2;
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setPen(bgr(0x006000));
      p.setBrush(bgr(0x00A000));
      p.drawEllipse(QRect(left, option.rect.top(), h, h).adjusted(0, 0, -1, -1));
    }
  } else {
    // Only the tag cell starts with "#". Saturday and Sunday tags (S, N) give regular italic and
    // every other tag gives bold, in the pen HowColor chose; other cells use the palette's text
    // colour.
    if (!text.empty() && text.front() == '#') {
      const char letter = text.size() > 1 ? text[1] : ' ';
      const bool italic = letter == 'S' || letter == 'N';
      p.setFont(pointFont(FontFace::Arial, 8, italic ? FontWeight::Regular : FontWeight::Bold, italic));
      p.setPen(bgr(static_cast<std::uint32_t>(c.Pen)));
    } else {
      p.setPen(option.palette.text().color());
    }
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, qs(EliminateChars(text)));
  }
  p.restore();
}

TDayGrid::TDayGrid(QWidget* parent) : QTableView(parent) {
  setObjectName(QStringLiteral("sg"));
  setModel(&model_);
  setItemDelegate(&delegate_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setCursor(Qt::PointingHandCursor);
  viewport()->setCursor(Qt::PointingHandCursor);
  setToolTip(QStringLiteral("Kiknij 2 x szybko by edytować"));
  setShowGrid(false);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(gridRowHeight);
  verticalHeader()->setMinimumSectionSize(gridRowHeight);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setFixedHeight(gridRowHeight + 2);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (int c = 0; c < DayGridColumns; ++c) setColumnWidth(c, columnWidths[static_cast<std::size_t>(c)]);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// 1-based top row; an empty grid gives -1 + 1 = 0.
int TDayGrid::topRow() const { return rowAt(0) + 1; }

void TDayGrid::setRows(std::vector<DayGridRow> rows) {
  // The scroll position is saved before the reset and restored last, so the top row stays where it
  // was.
  const int top = verticalScrollBar()->value();
  // Set during the reset so that currentChanged leaves RowSelected alone while Qt moves the
  // current index.
  showingSelection_ = true;
  clearSpans();
  model_.setRows(std::move(rows));
  const auto& r = model_.rows();
  for (std::size_t i = 0; i < r.size(); ++i)
    if (r[i].isMonth()) setSpan(static_cast<int>(i), 0, 1, DayGridColumns);
  showingSelection_ = false;
  showSelection();
  verticalScrollBar()->setValue(top);
}

void TDayGrid::selectCell(int row, int col) {
  RowSelected = row;
  ColSelected = col;
  showSelection();
}

void TDayGrid::showSelection() {
  // The selected cell outlives rebuilds; the grid's own moves of its current cell do not count.
  showingSelection_ = true;
  // RowSelected is 1-based; 0 or a row past the end leaves the view's selection as it was.
  if (RowSelected >= 1 && RowSelected <= static_cast<int>(rows().size()))
    selectionModel()->setCurrentIndex(model_.index(RowSelected - 1, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  showingSelection_ = false;
}

void TDayGrid::mousePressEvent(QMouseEvent* event) {
  QTableView::mousePressEvent(event);
  const QPoint pos = event->position().toPoint();
  // The base class moves its current index first; the clicked cell then overrides RowSelected and
  // sets ColSelected.
  if (rowAt(pos.y()) >= 0 && columnAt(pos.x()) >= 0) selectCell(rowAt(pos.y()) + 1, columnAt(pos.x()));
}

void TDayGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (rowAt(pos.y()) < 0 || columnAt(pos.x()) < 0) return;
  // The cell is selected before the signal is emitted, so a slot can read RowSelected and
  // ColSelected.
  selectCell(rowAt(pos.y()) + 1, columnAt(pos.x()));
  emit cellDoubleClicked(RowSelected, ColSelected);
}

void TDayGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  // Keyboard moves update only the row; ColSelected keeps the last clicked column.
  if (!showingSelection_ && current.isValid()) RowSelected = current.row() + 1;
}

}  // namespace pelorin

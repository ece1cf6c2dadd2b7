#include "editors/rozklad_form.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "editors/editor_look.h"
#include "platform/window_caption.h"
#include "platform/window_keys.h"

namespace pelorin {
namespace {

struct ColumnLook {
  const char* creationHeader;
  const char* shortHeader;
  int width;
};
constexpr std::array<ColumnLook, SgColumnCount> kColumns{{
    {"L", "Lp", 32},
    {"Nazwa", "Nazwa", 80},
    {"Czas", "Czas", 44},
    {"Stanowisko", "Stanowisko", 73},
    {"Wyjazd (miejscowość)", "Wyjazd (miejs.)", 140},
    {"Cel (miejscowość)", "Cel (miejs.)", 140},
    {"Przez (1)", "Przez (1)", 140},
    {"Przez (2)", "Przez (2)", 140},
    {"Uwagi", "Uwagi", 204},
}};

// Text colours by run type (0x00BBGGRR in the original notation); a type outside 0..4 is black.
QColor typeColour(int typ) {
  switch (typ) {
    case 1:
      return QColor(0x00, 0x40, 0xA0);
    case 2:
      return QColor(0xE0, 0x40, 0x00);
    case 3:
      return QColor(0xF0, 0x00, 0x00);
    case 4:
      return QColor(0x00, 0x40, 0x00);
    default:
      return Qt::black;
  }
}

struct SortButton {
  int column;
  const char* name;
  const char* tooltip;
};
constexpr std::array<SortButton, 7> kSortButtons{{
    {cLp, "rbLP", "Sortuj po liczbie pozycji"},
    {cNazwa, "rbNazwa", "Sortuj po nazwie kursu"},
    {cCzas, "rbGodz", "Sortuj po czasie odjazdu/przyjazdu"},
    {cPeron, "rbPeron", "Sortuj po numerze peronu"},
    {cWyjazd, "rbZ", "Sortuj po miejscowości wyjazdu"},
    {cCel, "rbDo", "Sortuj po miejscowości docelowej"},
    {cUwagi, "rbUwagi", ""},
}};

// A button of the panel over the grid and the model's action it runs.
struct ToolButtonLook {
  const char* name;
  const char* symbol;
  QColor colour;
  const char* tooltip;
  const char* status;
  void (TimetableModel::*action)();
};
constexpr std::array<ToolButtonLook, 6> kRunButtons{{
    {"btnADD", "+", QColor(0x30, 0x90, 0x30), "Dodaj nowy kurs", "DODAJ NA KOŃCU NOWĄ POZYCJĘ",
     &TimetableModel::btnADDClick},
    {"btnEdit", "✎", QColor(0x30, 0x60, 0xB0), "Edytuj zaznaczony kurs", "EDYTUJ ZAZNACZONĄ POZYCJĘ",
     &TimetableModel::btnEditClick},
    {"btnInsert", "↴", QColor(0x20, 0x90, 0x90), "Wstaw nową pozycję przesuwając w dół wprowadzone kursy",
     "WSTAW NOWĄ POZYCJĘ", &TimetableModel::btnInsertClick},
    {"btnDel", "−", QColor(0xC0, 0x40, 0x30), "Usuń zaznaczony kurs", "USUŃ POZYCJĘ",
     &TimetableModel::btnDelClick},
    {"btnDelAll", "✖", QColor(0x90, 0x20, 0x20), "Usuń wszystkie kursy", "USUŃ WSZYSTKIE POZYCJE",
     &TimetableModel::btnDelAllClick},
    {"btnKopiuj", "⊞", QColor(0x80, 0x60, 0xB0), "Kopiuj zaznaczony kurs", "KOPIUJ ZAZNACZONĄ POZYCJE",
     &TimetableModel::btnKopiujClick},
}};
constexpr std::array<ToolButtonLook, 2> kFileButtons{{
    {"btnLoad", "⇩", QColor(0xC0, 0x90, 0x20), "Importuj zapisane dane kursów na dysku",
     "OTWÓRZ/IMPORTUJ DANE", &TimetableModel::btnLoadClick},
    {"btnSave", "⇧", QColor(0x20, 0x80, 0xC0), "Eksportuj dane kursów zapisując na dysk",
     "ZAPISZ/EKSPORTUJ DANE", &TimetableModel::btnSaveClick},
}};
// The exit closes the window; it runs no action of the model.
constexpr ToolButtonLook kExitButton{
    "btnExit", "⏏", QColor(0x60, 0x60, 0x60), "Wyjdź z edytora kursów", "Wyjdź z edytora kursów", nullptr};
constexpr const char* kRokHint = "Ustaw edytor na przestrzeni danego roku";

// The texts the status bar shows that reach furthest above and below the line: the run and file
// buttons' and the year's.
QString statusTexts() {
  QString all;
  for (const ToolButtonLook& b : kRunButtons) all += QString::fromUtf8(b.status);
  for (const ToolButtonLook& b : kFileButtons) all += QString::fromUtf8(b.status);
  return all + QString::fromUtf8(kRokHint);
}

// A panel button; its mouse moves reach `filter`, which shows the button's status text.
QToolButton* toolButton(QWidget* panel, const ToolButtonLook& b, QObject* filter) {
  auto* button = new QToolButton(panel);
  nameControl(button, QString::fromUtf8(b.name), QString::fromUtf8(b.tooltip));
  button->setAutoRaise(true);
  button->setFixedSize(64, 64);
  button->setIconSize(QSize(48, 48));
  button->setIcon(symbolIcon(QString::fromUtf8(b.symbol), b.colour, 48));
  button->setToolTip(QString::fromUtf8(b.tooltip));
  button->setProperty("statusText", QString::fromUtf8(b.status));
  button->setMouseTracking(true);
  button->installEventFilter(filter);
  return button;
}

// A label of the panel and the control it names (to a screen reader too).
QLabel* panelLabel(QWidget* panel, const QString& text, QWidget* control, QObject* filter) {
  auto* l = new QLabel(text, panel);
  nameControl(l, QStringLiteral("Label") + text.left(text.size() - 1), text);
  l->setBuddy(control);
  l->setMouseTracking(true);
  l->installEventFilter(filter);
  return l;
}

const QStringList kKursItems = {QStringLiteral("Wszystkie"),
                                QStringLiteral("Dzień powszedni (pn-pt)"),
                                QStringLiteral("Poniedziałek"),
                                QStringLiteral("Wtorek"),
                                QStringLiteral("Środa"),
                                QStringLiteral("Czwartek"),
                                QStringLiteral("Piątek"),
                                QStringLiteral("Sobota"),
                                QStringLiteral("Niedziela"),
                                QStringLiteral("Święto"),
                                QStringLiteral("Dzień wolny od szkoły"),
                                QStringLiteral("Ręcznie zmodyfikowane")};

}  // namespace

// The grid's rows as the model lists them: row 0 of the view is grid row 1.
class RozkladGridModel final : public QAbstractTableModel {
 public:
  explicit RozkladGridModel(TimetableModel& m, QObject* parent) : QAbstractTableModel(parent), m_(m) {}
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_.gridRows() - 1; }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : SgColumnCount; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole) return {};
    const int p = m_.positionAt(index.row() + 1);
    if (p == 0) return QString();
    return QString::fromStdString(cellText(m_.rozklad()->slot(p), p, index.column()));
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= SgColumnCount) return {};
    const ColumnLook& c = kColumns[static_cast<std::size_t>(section)];
    return QString::fromUtf8(m_.shortHeaders() ? c.shortHeader : c.creationHeader);
  }
  void reset() {
    beginResetModel();
    endResetModel();
  }

 private:
  TimetableModel& m_;
};

namespace {

// The grid's keyboard moves as a row-selecting grid makes them: Home and End go to the first and
// the last row, and the cursor never enters the fixed column 0.
class RozkladGrid final : public QTableView {
 public:
  using QTableView::QTableView;

 protected:
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
    const int rows = model()->rowCount();
    if (rows == 0) return {};
    const int column = std::max(currentIndex().column(), 1);
    switch (action) {
      case MoveHome:
        return model()->index(0, column);
      case MoveEnd:
        return model()->index(rows - 1, column);
      default: {
        const QModelIndex next = QTableView::moveCursor(action, modifiers);
        return next.isValid() && next.column() < 1 ? next.siblingAtColumn(1) : next;
      }
    }
  }
};

// Draws a run's cells: the selected row bold on the 3-D light colour, the text in the run type's
// colour, centred in columns 1..3 and flush left in 4..8; column 0 looks like a fixed column.
class RozkladCellDelegate final : public QStyledItemDelegate {
 public:
  RozkladCellDelegate(TimetableModel& m, QObject* parent) : QStyledItemDelegate(parent), m_(m) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int row = index.row() + 1;
    const int p = m_.positionAt(row);
    const QRect r = option.rect;
    painter->save();
    if (index.column() == cLp) {
      painter->fillRect(r, option.palette.color(QPalette::Button));
      painter->setPen(option.palette.color(QPalette::ButtonText));
      painter->drawText(r, Qt::AlignCenter, index.data().toString());
      painter->restore();
      return;
    }
    if (p == 0) {
      painter->fillRect(r, option.palette.color(QPalette::Base));
      painter->restore();
      return;
    }
    const bool selected = row == m_.RowSelected;
    painter->fillRect(r, option.palette.color(selected ? QPalette::Midlight : QPalette::Base));
    QFont f = option.font;
    f.setBold(selected);
    painter->setFont(f);
    painter->setPen(typeColour(m_.rozklad()->slot(p).typ));
    const QString text = index.data().toString();
    const QFontMetrics fm(f);
    const int tw = fm.horizontalAdvance(text);
    const int x = index.column() <= cPeron ? r.left() + r.width() / 2 - tw / 2 : r.left();
    const int y = r.top() + r.height() / 2 - fm.height() / 2;
    painter->setClipRect(r);
    painter->drawText(QPoint(x, y + fm.ascent()), text);
    painter->restore();
  }

 private:
  TimetableModel& m_;
};

}  // namespace

TFormRozklad::TFormRozklad(const Clock& clock, MessageBoxes& boxes, FileDialogs& files, TimetableLinks links,
                           QWidget* parent)
    : QDialog(parent), model_(clock, boxes, files, std::move(links)) {
  setObjectName(QStringLiteral("FormRozklad"));
  setWindowTitle(QString::fromUtf8(kRozkladCaption));
  nameAfterCaption(this);
  setFont(tahomaFont(11));
  buildLayout();
  model_.listChanged = [this] { refresh(); };
  // On creation: the long headers, two rows, the current year.
  cRok->setCurrentIndex(model_.LocalRok - RokFirst);
  // Laying out and drawing the window once here, at start, loads its fonts and pictures, so its
  // first opening does not hold the window thread (and the displays) for half a second.
  (void)grab();
  create();
}

TFormRozklad::~TFormRozklad() = default;

void TFormRozklad::buildLayout() {
  setFixedSize(1021, 570);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->addWidget(buildToolPanel());
  root->addWidget(buildGrid(), 1);
  buildSortButtons();
  root->addWidget(buildStatusBar());

  setMouseTracking(true);
  installEventFilter(this);

  connect(cRok, &QComboBox::currentIndexChanged, this, [this](int item) {
    if (item >= 0) model_.cRokChange(item);
  });
  connect(cbPeron, &QComboBox::currentIndexChanged, this, [this](int item) { model_.cbPeronChange(item); });
  connect(cbKurs, &QComboBox::currentIndexChanged, this, [this](int item) { model_.cbKursChange(item); });
}

// The panel over the grid: the run buttons, the filters, the year, import, export and the exit.
QWidget* TFormRozklad::buildToolPanel() {
  auto* top = new QWidget(this);
  nameControl(top, QStringLiteral("Panel1"));  // a panel: nothing to hear
  top->setFixedHeight(71);
  top->setMouseTracking(true);
  top->installEventFilter(this);
  auto* row = new QHBoxLayout(top);
  row->setContentsMargins(4, 3, 4, 3);
  row->setSpacing(2);

  for (const ToolButtonLook& b : kRunButtons) row->addWidget(runOnClick(toolButton(top, b, this), b.action));
  row->addSpacing(12);
  row->addLayout(buildFilters(top));
  row->addSpacing(12);
  buildYear(top, *row);
  row->addStretch(1);
  for (const ToolButtonLook& b : kFileButtons) row->addWidget(runOnClick(toolButton(top, b, this), b.action));
  auto* exit = toolButton(top, kExitButton, this);
  connect(exit, &QToolButton::clicked, this, &QDialog::accept);
  row->addWidget(exit);
  return top;
}

// The button runs the model's `action` and the grid's cursor follows the selection it leaves.
QToolButton* TFormRozklad::runOnClick(QToolButton* button, ModelAction action) {
  connect(button, &QToolButton::clicked, this, [this, action] {
    (model_.*action)();
    moveCursorToSelection();
  });
  return button;
}

// The bay and the day filters, one over the other.
QGridLayout* TFormRozklad::buildFilters(QWidget* panel) {
  auto* filters = new QGridLayout;
  filters->setVerticalSpacing(2);
  cbPeron = new QComboBox(panel);
  nameControl(cbPeron, QStringLiteral("cbPeron"), QStringLiteral("Stanowisko:"));
  cbPeron->addItem(QStringLiteral("Każdy"));
  for (int n = 1; n <= PeronCount; ++n) cbPeron->addItem(QStringLiteral("Peron %1").arg(n));
  cbPeron->setCurrentIndex(0);
  cbKurs = new QComboBox(panel);
  nameControl(cbKurs, QStringLiteral("cbKurs"), QStringLiteral("Kurs:"));
  cbKurs->addItems(kKursItems);
  cbKurs->setMaxVisibleItems(20);
  cbKurs->setPlaceholderText(QStringLiteral("Wszystkie"));
  cbKurs->setCurrentIndex(-1);
  for (QComboBox* c : {cbPeron, cbKurs}) {
    c->setMinimumWidth(190);
    c->setProperty("statusText", QString());
    c->installEventFilter(this);
  }
  filters->addWidget(panelLabel(panel, QStringLiteral("Stanowisko:"), cbPeron, this), 0, 0);
  filters->addWidget(cbPeron, 0, 1);
  filters->addWidget(panelLabel(panel, QStringLiteral("Kurs:"), cbKurs, this), 1, 0);
  filters->addWidget(cbKurs, 1, 1);
  return filters;
}

void TFormRozklad::buildYear(QWidget* panel, QHBoxLayout& row) {
  cRok = new QComboBox(panel);
  nameControl(cRok, QStringLiteral("cRok"), QStringLiteral("Rok:"));
  for (int y = RokFirst; y < RokFirst + RokCount; ++y) cRok->addItem(QString::number(y));
  const QString rokHint = QString::fromUtf8(kRokHint);
  cRok->setToolTip(rokHint);
  cRok->setProperty("statusText", rokHint);
  cRok->installEventFilter(this);
  row.addWidget(panelLabel(panel, QStringLiteral("Rok:"), cRok, this));
  row.addWidget(cRok);
}

QTableView* TFormRozklad::buildGrid() {
  sg = new RozkladGrid(this);
  nameControl(sg, QStringLiteral("sg"), QString::fromUtf8(kRozkladCaption));  // the timetable it lists
  gridModel_ = new RozkladGridModel(model_, sg);
  sg->setModel(gridModel_);
  sg->setItemDelegate(new RozkladCellDelegate(model_, sg));
  sg->setFont(tahomaFont(12));
  sg->verticalHeader()->hide();
  sg->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  sg->verticalHeader()->setDefaultSectionSize(24);
  sg->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  sg->horizontalHeader()->setFixedHeight(24);
  sg->horizontalHeader()->setHighlightSections(false);
  // Header texts flush left, as a grid draws its fixed row: a column's sort button, at the
  // cell's right end, then leaves them uncovered.
  sg->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  sg->setSelectionMode(QAbstractItemView::NoSelection);
  sg->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sg->setWordWrap(false);
  tabLeavesGrid(*sg);
  for (int c = 0; c < SgColumnCount; ++c) sg->setColumnWidth(c, kColumns[static_cast<std::size_t>(c)].width);
  sg->viewport()->setMouseTracking(true);
  sg->viewport()->installEventFilter(this);
  sg->horizontalHeader()->viewport()->setMouseTracking(true);
  sg->horizontalHeader()->viewport()->installEventFilter(this);
  sg->installEventFilter(this);
  // A click and every keyboard move select the cell they reach, so ENTER, editing, deleting and
  // copying act on the row that is drawn bold.
  connect(sg, &QTableView::pressed, this, [this](const QModelIndex& i) { selectCell(i); });
  connect(sg->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            if (!followingModel_ && current.isValid()) selectCell(current);
          });
  connect(sg, &QTableView::doubleClicked, this, [this](const QModelIndex&) { model_.sgDblClick(); });
  return sg;
}

// The sort buttons sit in the grid's header cells; placeSortButtons() shows them where they fit.
void TFormRozklad::buildSortButtons() {
  auto* group = new QButtonGroup(this);
  group->setExclusive(true);
  for (const SortButton& b : kSortButtons) {
    auto* rb = new QRadioButton(sg->horizontalHeader());
    nameControl(rb, QString::fromUtf8(b.name), QString::fromUtf8(*b.tooltip ? b.tooltip : b.name));
    rb->setToolTip(QString::fromUtf8(b.tooltip));
    // No larger than the circle it draws, so it takes no more of the header cell.
    rb->setFixedSize(rb->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, rb),
                     rb->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, rb));
    rb->hide();
    group->addButton(rb, b.column);
    rb_[static_cast<std::size_t>(b.column)] = rb;
  }
  rb_[cLp]->setChecked(true);
  connect(group, &QButtonGroup::idClicked, this, [this](int column) { model_.rbClick(column); });
}

QStatusBar* TFormRozklad::buildStatusBar() {
  auto* bar = new QStatusBar(this);
  nameControl(bar, QStringLiteral("StatusBar1"));
  bar->setSizeGripEnabled(false);
  status_ = new QLabel(QStringLiteral("Status"), bar);
  nameControl(status_, QStringLiteral("StatusPanel"));
  status_->setAlignment(Qt::AlignCenter);
  // The font's ascent leaves out the accents over capitals ("USUŃ"): the panel is as high as the
  // ink of the texts it shows, above and below the centred line.
  {
    const QFontMetrics fm(status_->font());
    const QRect ink = fm.tightBoundingRect(statusTexts());
    const int over = std::max({0, -ink.top() - fm.ascent(), ink.bottom() + 1 - fm.descent()});
    status_->setMinimumHeight(fm.height() + 2 * over);
  }
  bar->addWidget(status_, 1);
  bar->setMouseTracking(true);
  bar->installEventFilter(this);
  return bar;
}

void TFormRozklad::ShowModals(sRozklad& rozklad) {
  openOn(rozklad);
  exec();
}

void TFormRozklad::openOn(sRozklad& rozklad) {
  {
    const QSignalBlocker block(cRok);
    cRok->setCurrentIndex(model_.LocalRok - RokFirst);
  }
  model_.open(rozklad);
  moveCursorToSelection();
  sg->viewport()->update();
}

void TFormRozklad::selectCell(const QModelIndex& index) {
  model_.sgSelectCell(index.column(), index.row() + 1);
  sg->viewport()->update();
}

void TFormRozklad::setCursorQuietly(int row, int column) {
  // Neither selects (the selection is the model's) nor scrolls (the first visible row is kept).
  const bool autoScroll = sg->hasAutoScroll();
  sg->setAutoScroll(false);
  followingModel_ = true;
  sg->selectionModel()->setCurrentIndex(gridModel_->index(row, column), QItemSelectionModel::NoUpdate);
  followingModel_ = false;
  sg->setAutoScroll(autoScroll);
}

void TFormRozklad::moveCursorToSelection() {
  const int row = model_.RowSelected - 1;
  if (row < 0 || row >= gridModel_->rowCount({})) return;
  const int column = model_.ColSelected >= 1 ? model_.ColSelected : std::max(sg->currentIndex().column(), 1);
  setCursorQuietly(row, column);
}

void TFormRozklad::refresh() {
  const int top = sg->rowAt(0);
  const int cursorRow = sg->currentIndex().row();
  const int cursorColumn = sg->currentIndex().column();
  gridModel_->reset();
  for (int c = 0; c < SgColumnCount; ++c) sg->setColumnWidth(c, kColumns[static_cast<std::size_t>(c)].width);
  // The first visible row stays unless it lies beyond the new last row.
  if (top >= 0 && top < gridModel_->rowCount({})) {
    sg->scrollTo(gridModel_->index(top, 0), QAbstractItemView::PositionAtTop);
  } else {
    sg->scrollToTop();
  }
  // The keyboard cursor stays on its row (the last one when fewer are listed), while the rebuild
  // leaves no row selected: the next move or click selects again.
  if (const int rows = gridModel_->rowCount({}); cursorRow >= 0 && rows > 0)
    setCursorQuietly(std::min(cursorRow, rows - 1), cursorColumn);
  if (QRadioButton* chosen = rb_[static_cast<std::size_t>(model_.sortColumn())];
      chosen && !chosen->isChecked())
    chosen->setChecked(true);
  placeSortButtons();
}

void TFormRozklad::placeSortButtons() {
  const QHeaderView* h = sg->horizontalHeader();
  for (int c = 0; c < SgColumnCount; ++c) {
    QRadioButton* rb = rb_[static_cast<std::size_t>(c)];
    if (!rb) continue;
    const int x = h->sectionViewportPosition(c) + h->sectionSize(c) - rb->width() - 1;
    rb->move(x, (h->height() - rb->height()) / 2);
  }
}

void TFormRozklad::hideSortButtons() {
  for (QRadioButton* rb : rb_) {
    if (rb) rb->hide();
  }
}

void TFormRozklad::setStatus(const QString& text) { status_->setText(text); }

QString TFormRozklad::statusText() const { return status_->text(); }

bool TFormRozklad::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::MouseMove || type == QEvent::Enter) {
    if (watched == sg->horizontalHeader()->viewport()) {
      hideSortButtons();
      const QPoint pos = type == QEvent::MouseMove
                             ? static_cast<QMouseEvent*>(event)->position().toPoint()
                             : sg->horizontalHeader()->viewport()->mapFromGlobal(QCursor::pos());
      const int c = sg->horizontalHeader()->logicalIndexAt(pos);
      if (c >= 0 && c < SgColumnCount && rb_[static_cast<std::size_t>(c)]) {
        placeSortButtons();
        rb_[static_cast<std::size_t>(c)]->show();
      }
    } else if (watched == sg->viewport()) {
      hideSortButtons();
    } else if (auto* w = qobject_cast<QWidget*>(watched)) {
      // Controls with a status text show it; the window, the panel, the labels and the bar empty it.
      // A move over a child reaches its parent too when the child leaves it unused (a button does):
      // the pointer is over the child, whose text was shown as the pointer entered it, so it stays.
      const bool overChild =
          type == QEvent::MouseMove && w->childAt(static_cast<QMouseEvent*>(event)->position().toPoint());
      if (!overChild) setStatus(w->property("statusText").toString());
    }
  } else if (type == QEvent::KeyPress && watched == sg) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // ENTER edits the run under the cursor, also right after a rebuild left no row selected.
      if (const QModelIndex cursor = sg->currentIndex(); cursor.isValid()) selectCell(cursor);
      model_.btnEditClick();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace pelorin

#pragma once
// The day-schedule window `TFormHarmonogram`: one bay's schedule for today, on a copy, where the
// operator calls runs off or brings them back and moves departures by up to ten minutes. It
// hands the copy back; PokazDzisiejszeKursy stores it. Window thread only.

#include <QAbstractTableModel>
#include <QDialog>
#include <QStyledItemDelegate>
#include <memory>
#include <vector>

#include "core/records.h"
#include "core/schedules.h"
#include "platform/dialogs.h"

class QLabel;
class QListWidget;
class QPushButton;
class QTableView;

namespace pelorin {

class TFormHarmonogram;

class DayScheduleTableModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit DayScheduleTableModel(const sHarmonogram& h, QObject* parent = nullptr)
      : QAbstractTableModel(parent), h_(h) {}
  void reset() {
    beginResetModel();
    endResetModel();
  }
  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  const sHarmonogram& h_;
};

class DayScheduleDelegate final : public QStyledItemDelegate {
  Q_OBJECT
 public:
  DayScheduleDelegate(const TFormHarmonogram& form, QObject* parent)
      : QStyledItemDelegate(parent), form_(form) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  const TFormHarmonogram& form_;
};

class TFormHarmonogram final : public QDialog {
  Q_OBJECT
 public:
  explicit TFormHarmonogram(QWidget* parent = nullptr);
  ~TFormHarmonogram() override;

  // Shows `given` modally: the edited copy when the operator pressed "Zastosuj", otherwise
  // `given` unchanged. The caller sets the caption first.
  sHarmonogram ShowModals(const sHarmonogram& given);
  [[nodiscard]] bool applied() const { return res; }

  // For tests and the delegate.
  [[nodiscard]] const sHarmonogram& harmonogram() const { return *myHarmo; }
  [[nodiscard]] QTableView& grid() { return *sg; }
  [[nodiscard]] QListWidget& picker() { return *lbGodz; }
  [[nodiscard]] QLabel& hint() { return *lHint; }
  // Selects row `row` (1..Count) and column `col` as a click does, then double-clicks there with
  // the pointer at `pointer` (window coordinates).
  void selectCell(int row, int col);
  void sgDblClick(QPoint pointer);

  int RowSelected = 0, ColSelected = 0;
  int RowMouse = 0, ColMouse = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The steps of making, in this order.
  void makeGrid();
  [[nodiscard]] QWidget* makePanel();
  void layOut(QWidget* panel);
  void makePicker();
  void wireActions();

  void CreateSG();
  void showSelection();
  void lbGodzClick(int item);
  void hidePicker();
  void mouseOver(QPoint viewportPos);

  std::unique_ptr<sHarmonogram> myHarmo;
  bool res = false;
  bool showingSelection_ = false;
  std::vector<int> pickerMinutes_;
  int pickerRow_ = 0;  // the row the picker was opened for

  DayScheduleTableModel* model_ = nullptr;
  QTableView* sg = nullptr;
  QLabel* lHint = nullptr;
  QListWidget* lbGodz = nullptr;
  QPushButton* btnAnuluj = nullptr;
  QPushButton* btnZastosuj = nullptr;
};

// Opens today's schedule of bay `nrLED` (1..11) and stores what the operator applied: the changes
// go onto the bay's schedule as it stands by then; after a rebuild meanwhile nothing is applied
// and the operator is told so.
void PokazDzisiejszeKursy(TFormHarmonogram& form, TodaySchedules& schedules, MessageBoxes& boxes, int nrLED);

}  // namespace pelorin

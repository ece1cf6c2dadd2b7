#pragma once
// The run editor's day grid `sg`: the rows of editors/day_grid_model.h in a table drawn with the
// tag colours, month bars and circles. It only shows rows and reports the operator's
// double-clicks; the run editor applies them and hands back the rebuilt rows.

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <vector>

#include "editors/day_grid_model.h"

namespace pelorin {

class DayGridTableModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;
  void setRows(std::vector<DayGridRow> rows);
  [[nodiscard]] const std::vector<DayGridRow>& rows() const { return rows_; }
  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<DayGridRow> rows_;
};

class DayGridDelegate final : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class TDayGrid final : public QTableView {
  Q_OBJECT
 public:
  explicit TDayGrid(QWidget* parent = nullptr);
  // New rows after a day rule pass; the top visible row stays where it was.
  void setRows(std::vector<DayGridRow> rows);
  [[nodiscard]] const std::vector<DayGridRow>& rows() const { return model_.rows(); }
  [[nodiscard]] int topRow() const;

  int RowSelected = 0;
  int ColSelected = 0;
  // Selects a cell as a click would (grid row 1.. under the header).
  void selectCell(int row, int col);

 signals:
  // A double-click on the selected cell.
  void cellDoubleClicked(int row, int col);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  void showSelection();

  bool showingSelection_ = false;
  DayGridTableModel model_;
  DayGridDelegate delegate_;
};

}  // namespace pelorin

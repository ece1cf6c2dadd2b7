#pragma once
// The timetable window (`TFormRozklad`): the grid of the runs that pass the filters, the action
// buttons, the filters and the year, the sort buttons in the header cells, import and export.
// Its logic is TimetableModel; this class only draws and forwards. Window thread only.

#include <QDialog>
#include <array>

#include "editors/timetable_model.h"

class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QModelIndex;
class QLabel;
class QRadioButton;
class QStatusBar;
class QTableView;
class QToolButton;

namespace pelorin {

class RozkladGridModel;

class TFormRozklad final : public QDialog {
  Q_OBJECT
 public:
  // `links`: the run editor and the export's writer (TimetableLinks).
  TFormRozklad(const Clock& clock, MessageBoxes& boxes, FileDialogs& files, TimetableLinks links = {},
               QWidget* parent = nullptr);
  ~TFormRozklad() override;

  // Opens the window modally on `rozklad` (the caller's working copy) and returns when it closes.
  void ShowModals(sRozklad& rozklad);
  // The same opening without waiting for the close (tests, pictures).
  void openOn(sRozklad& rozklad);

  [[nodiscard]] TimetableModel& model() { return model_; }
  [[nodiscard]] QTableView* grid() const { return sg; }
  [[nodiscard]] QString statusText() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using ModelAction = void (TimetableModel::*)();

  void buildLayout();
  QWidget* buildToolPanel();
  QGridLayout* buildFilters(QWidget* panel);
  void buildYear(QWidget* panel, QHBoxLayout& row);
  QTableView* buildGrid();
  void buildSortButtons();
  QStatusBar* buildStatusBar();
  QToolButton* runOnClick(QToolButton* button, ModelAction action);
  void refresh();  // after every rebuild of the list
  void hideSortButtons();
  void placeSortButtons();
  void setStatus(const QString& text);
  void selectCell(const QModelIndex& index);  // a click or a keyboard move reached `index`
  void setCursorQuietly(int row, int column);
  void moveCursorToSelection();  // the grid's cursor follows a selection the model made

  TimetableModel model_;
  RozkladGridModel* gridModel_ = nullptr;
  QTableView* sg = nullptr;
  QComboBox* cRok = nullptr;
  QComboBox* cbPeron = nullptr;
  QComboBox* cbKurs = nullptr;
  QLabel* status_ = nullptr;
  std::array<QRadioButton*, SgColumnCount> rb_{};  // by column; none for 6 and 7
  bool followingModel_ = false;                    // the cursor is being moved to where the model says
};

}  // namespace pelorin

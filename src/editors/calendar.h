#pragma once
// The calendar window `TFormKalendarz`: a read-only month view with holidays, school-free days,
// sun times and name days, drawn whole into an 800 by 600 picture per refresh. Its shown year
// and month are its own; no other window reads or changes them. Window thread only.

#include <QDialog>
#include <QImage>
#include <functional>

#include "editors/calendar_model.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace pelorin {

class TFormKalendarz final : public QDialog {
  Q_OBJECT
 public:
  // `beep` sounds when a shown month is limited to the range; unset: the system's default beep.
  explicit TFormKalendarz(QWidget* parent = nullptr, std::function<void()> beep = {});

  // Opens modally on the given year (limited to 2014..2020) and month.
  void ShowModals(int smRok, int smMiesiac);
  // Limits the shown month to the range, sets both combos, draws the month.
  void RefreshKalendarz();
  // Draws the picture of the shown month.
  void DrawMonth();

  // For tests: the view, the picture and the navigation as the operator uses it.
  [[nodiscard]] CalendarView view() const { return view_; }
  void setView(CalendarView v) { view_ = v; }
  [[nodiscard]] const QImage& picture() const { return picture_; }
  void bLeftClick();
  void bRightClick();

 private:
  void buildLayout();

  std::function<void()> beep_;
  CalendarView view_;
  QImage picture_;
  QComboBox* cRok = nullptr;
  QComboBox* cMiesiac = nullptr;
  QPushButton* bLeft = nullptr;
  QPushButton* bRight = nullptr;
  QLabel* Img = nullptr;
};

}  // namespace pelorin

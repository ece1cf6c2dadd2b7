#pragma once
// The run editor `TFormEdytorKursu`: the modal window in which the operator makes or changes one
// run, its calendar rules and, through the day grid, its per-day bays of one year. It works on
// its own copy of the run and hands it back; it never touches the timetable. Window thread only.

#include <QDialog>
#include <array>
#include <functional>
#include <memory>

#include "core/records.h"
#include "editors/run_editing.h"
#include "platform/clock.h"
#include "platform/dialogs.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace pelorin {

class TDayGrid;

class TFormEdytorKursu final : public QDialog, public RunEditing {
  Q_OBJECT
 public:
  // `openCalendar` opens the calendar window on a year and month; unset: the calendar button
  // does nothing.
  TFormEdytorKursu(const Clock& clock, MessageBoxes& boxes,
                   std::function<void(int year, int month)> openCalendar = {}, QWidget* parent = nullptr);
  ~TFormEdytorKursu() override;

  srelacja DodajKurs(int lRok, const srelacja& myRelacja) override;
  srelacja EdytujKurs(int lRok, const srelacja& myRelacja) override;

  // For tests: the run as the window holds it, the focus cycle and the shown year.
  [[nodiscard]] const srelacja& relacja() const { return *ukRelacja; }
  [[nodiscard]] int tabCnt() const { return TabCnt; }
  [[nodiscard]] int editorYear() const { return rok_; }
  [[nodiscard]] TDayGrid& grid() { return *sg; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildLayout();
  void buildDeparture();
  void buildBasicsGroup();
  void buildPlacesGroup();
  void buildRemarksGroup();
  void buildRulesTab();
  void buildButtons();
  void buildDayGrid();
  void wire();
  srelacja open(const srelacja* existing);
  void WyczyscRelacja();
  void RelacjaToKurs();
  void KursToRelacja();
  void MakeNameKurs();
  void TestEditEnd();
  void CreateSG();
  void focusStep();
  void rulesFromBoxes();
  void cPeronChange(int index);
  void btnWyczyscClick();
  void sgDblClick(int row, int col);
  void finish(bool use);
  [[nodiscard]] std::array<QWidget*, 13> focusCycle() const;

  const Clock& clock_;
  MessageBoxes& boxes_;
  const std::function<void(int year, int month)> openCalendar_;
  std::unique_ptr<srelacja> ukRelacja;
  int TabCnt = 0;
  int rok_ = RokFirst;
  bool loading_ = false;
  bool hooked_ = false;

  QComboBox* cHour = nullptr;
  QComboBox* cMin = nullptr;
  QComboBox* cRok = nullptr;
  QLineEdit* eKurs = nullptr;
  QComboBox* cPeron = nullptr;
  QComboBox* cTyp = nullptr;
  QLineEdit* eZ = nullptr;
  QLineEdit* ePrzez1 = nullptr;
  QLineEdit* ePrzez2 = nullptr;
  QLineEdit* eDo = nullptr;
  QLineEdit* eUwagi = nullptr;
  QTabWidget* tabs_ = nullptr;
  QWidget* tsKursy = nullptr;
  std::array<QCheckBox*, 13> rules_{};  // cbPon .. cbNd, cbSwieto, cbSzkola, cbFerieA .. cbFerieD
  QPushButton* btnZapisz = nullptr;
  QPushButton* btnAnuluj = nullptr;
  QPushButton* btnWyczysc = nullptr;
  QPushButton* btnKalendarz = nullptr;
  TDayGrid* sg = nullptr;
};

}  // namespace pelorin

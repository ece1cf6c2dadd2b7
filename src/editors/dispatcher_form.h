#pragma once
// The dispatcher window "Dyspozytor i dźwięki": a thin window over DispatcherModel. The option
// controls write the program's settings as they change; the grid `sg` draws the list from the
// model. Playing, speaking and making files run on a worker thread at lower priority while the
// window shows itself busy (controls disabled, `pBar` moving), so the window thread and its
// 10 ms display cycle go on. Window thread only.

#include <QDialog>
#include <memory>
#include <thread>
#include <vector>

#include "editors/dispatcher.h"
#include "platform/qt_handover.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;
class QGroupBox;

namespace pelorin {

class DispatcherGridModel;

class TFormDyspozytor final : public QDialog {
  Q_OBJECT
 public:
  // `report` hears the window's failures (see DispatcherModel).
  TFormDyspozytor(sRozklad& rozklad, AppSettings& settings, MessageBoxes& boxes, FileDialogs& files,
                  DispatcherSound sound, ErrorSink report, QWidget* parent = nullptr);
  ~TFormDyspozytor() override;

  // Builds the list, captions the lead-time box and shows the window modally.
  void ShowModals();
  // The list from the timetable, the grid's rows with it.
  void MakeLista();

  [[nodiscard]] DispatcherModel& model() { return model_; }
  // For tests: whether work is running off the window thread.
  [[nodiscard]] bool busy() const { return worker_.joinable() && !workDone_; }
  // Waits (processing events) until the work under way has ended.
  void waitUntilIdle();

  void sgSelectCell(int col, int row);
  void sgClick();
  void sgDblClick();
  void btnAllClick();
  void btnMakeSelectClick();
  void btnSayOneClick();
  void cCommingKursChange(int index);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void buildLayout();
  QGroupBox* buildSpeechGroup();
  QGroupBox* buildShowingGroup();
  QGroupBox* buildChimeGroup();
  QGroupBox* buildMakingGroup();
  QTableView* buildGrid();
  void wire();
  void loadOptions();
  void runBusy(DispatcherWork work, bool withProgress);
  void workEnded(const std::string& error);
  void setBusy(bool busy);
  void refreshGrid();

  DispatcherModel model_;
  QtWindowThreadHandover handover_;
  std::jthread worker_;
  bool workDone_ = true;
  std::unique_ptr<DispatcherGridModel> grid_;
  QTimer* busyTimer_ = nullptr;

  QTableView* sg = nullptr;
  QComboBox* cCommingKurs = nullptr;
  QComboBox* cAfterKurs = nullptr;
  QCheckBox* cbOdtwarzajSlowne = nullptr;
  QCheckBox* cbOdtwarzajPrzed = nullptr;
  QCheckBox* cbOdtwarzajDzwiek = nullptr;
  QLabel* lDzwiek = nullptr;
  QComboBox* cbVolume = nullptr;
  QComboBox* cbDzwiekVolume = nullptr;
  QPushButton* btnWybierzDzwiek = nullptr;
  QPushButton* btnOdtworz = nullptr;
  QLineEdit* eZapowiedz = nullptr;
  QProgressBar* pBar = nullptr;
  QPushButton* btnAll = nullptr;
  QPushButton* btnMakeSelect = nullptr;
  QPushButton* btnSayOne = nullptr;
  QWidget* top_ = nullptr;
  std::vector<QWidget*> busyDisabled_;  // what a busy window disables: all but pBar
};

}  // namespace pelorin

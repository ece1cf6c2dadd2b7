#pragma once
// The progress window (`TFormProgress`): shown without blocking by a caller that waits in its own
// loop, moved and hidden by that caller; "Anuluj" (or Escape) raises the cancel flag and hides the
// window. It shows above the window the operator started the operation from (the modal window
// open then, such as the preferences window, else its owner) and takes the input from that window
// while it shows, so no modal window below it blocks its "Anuluj". When it hides, that window is
// the active one again with the keyboard where it was, also when the window system's word that
// the progress window is active comes only after it was hidden. Window thread only.

#include <QPointer>
#include <QWidget>

#include "platform/progress.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace pelorin {

class TFormProgress final : public QWidget, public ProgressWindow {
  Q_OBJECT
 public:
  explicit TFormProgress(QWidget* parent = nullptr);

  void InitModal(int min, int max, const std::string& title) override;
  void PosModal(int pos) override;
  [[nodiscard]] bool Status() const override { return status_; }
  void Hide() override { hide(); }

  [[nodiscard]] QProgressBar* progress() const { return Progress; }

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void btnAnulujClick();
  // The window the operation was started from active again, its focus back.
  void giveBackInput();

  bool status_ = false;
  QPointer<QWidget> starter_;  // the window the operation was started from
  QPointer<QWidget> focus_;    // its focused control then
  QLabel* Label1 = nullptr;
  QProgressBar* Progress = nullptr;
  QPushButton* btnAnuluj = nullptr;
};

}  // namespace pelorin

#pragma once
// The progress window (`TFormProgress`): shown without blocking by a caller that waits in its own
// loop, moved and hidden by that caller; "Anuluj" raises the cancel flag and hides the window.
// Window thread only.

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

 private:
  void btnAnulujClick();

  bool status_ = false;
  QLabel* Label1 = nullptr;
  QProgressBar* Progress = nullptr;
  QPushButton* btnAnuluj = nullptr;
};

}  // namespace pelorin

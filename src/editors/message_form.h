#pragma once
// The error-log window (`TFormMessage`, "Błędy programu"): created at start, shown by nothing.

#include <QDialog>

class QLabel;
class QPlainTextEdit;

namespace pelorin {

class TFormMessage final : public QDialog {
  Q_OBJECT
 public:
  explicit TFormMessage(QWidget* parent = nullptr);

 private:
  QPlainTextEdit* Memo = nullptr;
  QLabel* lStatus = nullptr;
};

}  // namespace pelorin

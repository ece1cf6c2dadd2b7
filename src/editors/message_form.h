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

  // One line of the error log (the main window's errors: a damaged settings file, an address
  // that names nothing). The window itself is still shown by nothing.
  void addLine(const QString& line);
  [[nodiscard]] QString text() const;

 private:
  QPlainTextEdit* Memo = nullptr;
  QLabel* lStatus = nullptr;
};

}  // namespace pelorin

#pragma once
// The about window (`TFormAbout`, "Informacja"): the program, its release and purpose, and the
// libraries and fonts it is built with, each with its licence.

#include <QDialog>

class QLabel;

namespace pelorin {

class TFormAbout final : public QDialog {
  Q_OBJECT
 public:
  TFormAbout(const QString& program, const QString& release, QWidget* parent = nullptr);

  [[nodiscard]] QString text() const;

 private:
  QLabel* rtfText = nullptr;
};

}  // namespace pelorin

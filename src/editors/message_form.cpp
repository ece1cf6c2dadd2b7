/*
 * Builds the fixed-size maroon error-log window: a read-only log above a status label and a
 * "Schowaj" button that only hides the window. The constructor leaves both the log and the label
 * empty, addLine appends to the log and text reads it back whole.
 */
#include "editors/message_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "editors/editor_look.h"
#include "platform/window_caption.h"

namespace pelorin {

TFormMessage::TFormMessage(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormMessage"));
  setFixedSize(480, 155);
  QPalette maroon = palette();
  maroon.setColor(QPalette::Window, QColor(0x80, 0x00, 0x00));
  setPalette(maroon);
  setAutoFillBackground(true);
  setFont(tahomaFont(11));

  auto* root = new QVBoxLayout(this);
  Memo = new QPlainTextEdit(this);
  nameControl(Memo, QStringLiteral("Memo"), QStringLiteral("Błędy programu"));  // the log the caption names
  Memo->setReadOnly(true);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Stretch factor 1, so the log takes all the height the button row leaves.
  root->addWidget(Memo, 1);
  auto* panel = new QHBoxLayout;
  lStatus = new QLabel(this);
  nameControl(lStatus, QStringLiteral("lStatus"));
  lStatus->setStyleSheet(QStringLiteral("color: white;"));
  panel->addWidget(lStatus, 1);
  auto* btnSchowaj = new QPushButton(QStringLiteral("Schowaj"), this);
  nameControl(btnSchowaj, QStringLiteral("btnSchowaj"), QStringLiteral("Schowaj"));
  // As the default button it takes Enter, so Enter also hides the window.
  btnSchowaj->setDefault(true);
  panel->addWidget(btnSchowaj);
  root->addLayout(panel);
  // Hiding keeps the window and its log, so earlier lines are still there for text() and the next
  // showing.
  connect(btnSchowaj, &QPushButton::clicked, this, &QDialog::hide);

  // FormCreate: caption, an empty log, nothing in the status label.
  setWindowTitle(QStringLiteral("Błędy programu"));
  nameAfterCaption(this);
  Memo->clear();
  lStatus->clear();
}

// Each call adds a new paragraph at the end.
void TFormMessage::addLine(const QString& line) { Memo->appendPlainText(line); }

QString TFormMessage::text() const { return Memo->toPlainText(); }

}  // namespace pelorin

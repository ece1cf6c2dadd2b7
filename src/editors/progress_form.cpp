#include "editors/progress_form.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include "editors/editor_look.h"
#include "platform/window_caption.h"

namespace pelorin {

TFormProgress::TFormProgress(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("FormProgress"));
  nameAfterCaption(this);  // no title bar: its caption is the title the label shows
  setFixedSize(543, 122);
  QPalette grey = palette();
  grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
  setPalette(grey);
  setAutoFillBackground(true);
  // While it shows, the window it stands over (and that one's owners) take no input: the
  // operation runs, and only "Anuluj" may end it.
  setWindowModality(Qt::WindowModal);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 4);
  root->setSpacing(0);
  Label1 = new QLabel(this);
  nameControl(Label1, QStringLiteral("Label1"));
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setFont(tahomaFont(16, true));
  Label1->setStyleSheet(QStringLiteral("color: #c0c0c0;"));
  root->addWidget(Label1);

  auto* barFrame = new QWidget(this);
  auto* barLayout = new QVBoxLayout(barFrame);
  barLayout->setContentsMargins(10, 10, 10, 10);
  Progress = new QProgressBar(barFrame);
  nameControl(Progress, QStringLiteral("Progress"));
  Progress->setTextVisible(false);
  Progress->setFixedHeight(56 - 20);
  barLayout->addWidget(Progress);
  barFrame->setFixedHeight(56);
  root->addWidget(barFrame);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btnAnuluj = new QPushButton(QStringLiteral("Anuluj"), this);
  nameControl(btnAnuluj, QStringLiteral("btnAnuluj"), QStringLiteral("Anuluj"));
  btnAnuluj->setFixedSize(131, 33);
  btnAnuluj->setFont(tahomaFont(19, true));
  btnAnuluj->setStyleSheet(QStringLiteral("color: red;"));
  buttons->addWidget(btnAnuluj);
  buttons->addSpacing(6);
  root->addLayout(buttons);
  connect(btnAnuluj, &QPushButton::clicked, this, [this] { btnAnulujClick(); });
}

void TFormProgress::InitModal(int min, int max, const std::string& title) {
  Label1->setText(QString::fromStdString(title));
  setWindowTitle(Label1->text());
  Progress->setRange(min, max);
  Progress->setValue(min);
  status_ = false;
  // Above the window the operation was started from: a modal window blocks every other, so the
  // operator works in the one open now; with none, in the owner.
  QWidget* starter = QApplication::activeModalWidget();
  if (starter == this) starter = nullptr;
  if (starter == nullptr && parentWidget() != nullptr) starter = parentWidget()->window();
  starter_ = starter;
  focus_ = starter != nullptr ? starter->focusWidget() : nullptr;
  if (QWindow* above = starter != nullptr ? starter->windowHandle() : nullptr) {
    winId();  // the window's handle, made now to be given its place
    windowHandle()->setTransientParent(above);
  }
  if (QWidget* owner = parentWidget()) {
    const QRect g = owner->window()->geometry();
    move(g.center() - rect().center());
  }
  show();
  raise();
  activateWindow();
  btnAnuluj->setFocus();
}

void TFormProgress::PosModal(int pos) {
  Progress->setValue(pos);
  Progress->repaint();
}

void TFormProgress::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    btnAnulujClick();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool TFormProgress::event(QEvent* event) {
  // The window system's word that this window is active may come after it was hidden again.
  // Shown and hidden within milliseconds, before the window manager had put it on the screen, the
  // window is mapped only afterwards and its activation asked for then; on X the program takes its
  // own request for the answer at once, while the window manager ignores it for a window it has let
  // go. With a modal window open, that window takes such a word over (see hideEvent); with none, the
  // input goes back where the operation began.
  if (event->type() == QEvent::WindowActivate && !isVisible()) {
    const bool handled = QWidget::event(event);
    giveBackInput();
    return handled;
  }
  return QWidget::event(event);
}

void TFormProgress::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Hidden, it no longer stands over the window it was shown for. While it still did, that window
  // counted as active through it, so asking to activate that window changed nothing; and a modal
  // window open below now blocks it, so an activation that reaches it late goes to that window.
  if (QWindow* handle = windowHandle()) handle->setTransientParent(nullptr);
  giveBackInput();
}

void TFormProgress::giveBackInput() {
  QWidget* starter = starter_.data();
  if (starter == nullptr || !starter->isVisible()) return;
  starter->activateWindow();
  if (QWidget* focus = focus_.data(); focus != nullptr && focus->window() == starter && focus->isEnabled())
    focus->setFocus(Qt::ActiveWindowFocusReason);
}

void TFormProgress::btnAnulujClick() {
  status_ = true;
  hide();
}

}  // namespace pelorin

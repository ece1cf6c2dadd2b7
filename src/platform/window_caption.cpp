#include "platform/window_caption.h"

#include <QEvent>
#include <QWidget>

namespace pelorin {
namespace {

class CaptionName final : public QObject {
 public:
  explicit CaptionName(QWidget* window) : QObject(window) {
    window->installEventFilter(this);
    window->setAccessibleName(window->windowTitle());
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WindowTitleChange)
      if (auto* window = qobject_cast<QWidget*>(watched)) window->setAccessibleName(window->windowTitle());
    return false;
  }
};

}  // namespace

void nameAfterCaption(QWidget* window) { new CaptionName(window); }  // owned by the window

}  // namespace pelorin

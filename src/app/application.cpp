#include "app/application.h"

#include <QMetaObject>
#include <QThread>
#include <cstdio>
#include <exception>
#include <string>

namespace pelorin {
namespace {

// The handler's step: the kind and name of the object whose event it handled.
std::string stepOf(const QObject* receiver) {
  std::string step = "window event";
  if (receiver == nullptr) return step;
  step += " of ";
  step += receiver->metaObject()->className();
  if (const QString name = receiver->objectName(); !name.isEmpty()) step += ' ' + name.toStdString();
  return step;
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    say(stepOf(receiver), e.what());
  } catch (...) {
    say(stepOf(receiver), "unknown error");
  }
  return false;
}

Attachment Application::attachErrorSink(ErrorSink sink) {
  sink_ = std::move(sink);
  return Attachment([this, attached = ++attachment_] {
    if (attachment_ == attached) sink_ = nullptr;
  });
}

void Application::say(const std::string& step, const std::string& what) {
  // The sink belongs to the window thread; an object of another thread says it there.
  if (QThread::currentThread() != thread()) {
    QMetaObject::invokeMethod(
        this, [this, step, what] { say(step, what); }, Qt::QueuedConnection);
    return;
  }
  if (sink_) {
    sink_(step, what);
    return;
  }
  std::fprintf(stderr, "Błąd w kroku \"%s\": %s\n", step.c_str(), what.c_str());
  std::fflush(stderr);
}

}  // namespace pelorin

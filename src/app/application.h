#pragma once
// The program's application object and its error handler: an error that a window's event handler
// leaves unhandled stops that handler where it stands and the program goes on, and the error is
// said through the sink attached (the station's error log, with its once-rule); while none is
// attached, on stderr. One per process, made before any window.

#include <QApplication>
#include <cstdint>
#include <string>

#include "platform/attachment.h"
#include "station/supervision.h"

namespace pelorin {

class Application final : public QApplication {
  Q_OBJECT
 public:
  Application(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  // Where unhandled errors are said from now on, in place of any other, for as long as the token
  // is held. The token must not outlive the application. Window thread only.
  [[nodiscard]] Attachment attachErrorSink(ErrorSink sink);

 private:
  void say(const std::string& step, const std::string& what);

  ErrorSink sink_;
  std::uint64_t attachment_ = 0;  // which attachErrorSink() the sink came with
};

}  // namespace pelorin

#pragma once
// Qt's message boxes and file dialogs behind the interfaces of platform/dialogs.h. Every message
// box's text is also written to stderr, so a start without a display (offscreen, a service
// manager) still tells why it stopped. On a platform with no screen nobody can see a box, let
// alone answer it: a box that only informs is said (on stderr and in the error log) and does not
// wait; a question still waits.

#include <QPointer>
#include <QWidget>
#include <functional>

#include "platform/dialogs.h"

namespace pelorin {

// Whether the platform shows the windows on a screen (not so offscreen or on the minimal
// platform). Needs the application.
[[nodiscard]] bool platformHasScreen();

class QtMessageBoxes final : public MessageBoxes {
 public:
  // `errorLog` says a line on stderr and in the program's error log; unset: stderr only.
  explicit QtMessageBoxes(QWidget* parent = nullptr,
                          std::function<void(const std::string& line)> errorLog = {})
      : parent_(parent), errorLog_(std::move(errorLog)) {}
  MessageAnswer show(const std::string& title, const std::string& text, MessageIcon icon,
                     MessageButtons buttons) override;

 private:
  QPointer<QWidget> parent_;
  std::function<void(const std::string& line)> errorLog_;
};

class QtFileDialogs final : public FileDialogs {
 public:
  explicit QtFileDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  std::optional<std::string> openFile(const FileDialogRequest& request) override;
  std::optional<std::string> saveFile(const FileDialogRequest& request) override;

 private:
  QPointer<QWidget> parent_;
};

}  // namespace pelorin

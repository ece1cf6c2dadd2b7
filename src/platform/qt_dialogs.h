#pragma once
// Qt's message boxes and file dialogs behind the interfaces of platform/dialogs.h. Every message
// box's text is also written to stderr, so a start without a display (offscreen, a service
// manager) still tells why it stopped.

#include <QPointer>
#include <QWidget>

#include "platform/dialogs.h"

namespace pelorin {

class QtMessageBoxes final : public MessageBoxes {
 public:
  explicit QtMessageBoxes(QWidget* parent = nullptr) : parent_(parent) {}
  MessageAnswer show(const std::string& title, const std::string& text, MessageIcon icon,
                     MessageButtons buttons) override;

 private:
  QPointer<QWidget> parent_;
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

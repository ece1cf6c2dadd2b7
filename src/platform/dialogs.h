#pragma once
// Message boxes and file dialogs behind two small interfaces, so the windows' logic can be driven
// by tests with a scripted fake (tests/support/fake_dialogs.h) and the program shows Qt's
// dialogs (platform/qt_dialogs.h). Texts are UTF-8; button labels are Polish ("Tak", "Nie",
// "OK"). Window thread only.

#include <cstdio>
#include <optional>
#include <string>

namespace pelorin {

enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Shows the box modally and returns the button pressed (closing a yes/no box counts as "Nie").
  virtual MessageAnswer show(const std::string& title, const std::string& text, MessageIcon icon,
                             MessageButtons buttons) = 0;

  void inform(const std::string& title, const std::string& text,
              MessageIcon icon = MessageIcon::Information) {
    show(title, text, icon, MessageButtons::Ok);
  }
  [[nodiscard]] bool ask(const std::string& title, const std::string& text) {
    return show(title, text, MessageIcon::Question, MessageButtons::YesNo) == MessageAnswer::Yes;
  }
};

// One file-dialog request. `filter` is in Qt's form, e.g. "Rozkład jazdy (*.zrk)"; several
// filters are separated by ";;". Paths are UTF-8 file-system paths.
struct FileDialogRequest {
  std::string title;
  std::string filter;
  std::string folder;            // where the dialog opens; empty: the working folder
  std::string defaultSuffix;     // appended to a typed name without one (save dialogs), e.g. "zrk"
  bool confirmOverwrite = true;  // save dialogs: ask before an existing file is chosen
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // The chosen path, or nothing when the operator cancelled.
  virtual std::optional<std::string> openFile(const FileDialogRequest& request) = 0;
  virtual std::optional<std::string> saveFile(const FileDialogRequest& request) = 0;
};

// For tools that run without anyone to answer: every message goes to stderr and counts as "OK"
// (so a question is never answered "Tak"), and no file is ever chosen.
class StderrMessageBoxes final : public MessageBoxes {
 public:
  MessageAnswer show(const std::string& title, const std::string& text, MessageIcon,
                     MessageButtons) override {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    return MessageAnswer::Ok;
  }
};

class NoFileDialogs final : public FileDialogs {
 public:
  std::optional<std::string> openFile(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<std::string> saveFile(const FileDialogRequest&) override { return std::nullopt; }
};

}  // namespace pelorin

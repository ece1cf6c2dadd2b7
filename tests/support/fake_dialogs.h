#pragma once
// Scripted stand-ins for the message boxes, file dialogs, progress window and the displays'
// pauses: each call is recorded, and answers come from queues the test fills (an empty queue
// answers "OK"/"Nie", a cancelled dialog).

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/display_pause.h"
#include "platform/progress.h"

namespace pelorin::testing {

class FakeMessageBoxes final : public MessageBoxes {
 public:
  struct Shown {
    std::string title, text;
    MessageIcon icon;
    MessageButtons buttons;
  };
  MessageAnswer show(const std::string& title, const std::string& text, MessageIcon icon,
                     MessageButtons buttons) override {
    shown.push_back({title, text, icon, buttons});
    if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
    if (answers.empty()) return MessageAnswer::No;
    const MessageAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::vector<Shown> shown;
  std::deque<MessageAnswer> answers;  // for yes/no boxes, in order
};

class FakeFileDialogs final : public FileDialogs {
 public:
  std::optional<std::string> openFile(const FileDialogRequest& request) override { return next(request); }
  std::optional<std::string> saveFile(const FileDialogRequest& request) override { return next(request); }
  std::vector<FileDialogRequest> requests;
  std::deque<std::optional<std::string>> paths;  // nothing: cancelled

 private:
  std::optional<std::string> next(const FileDialogRequest& request) {
    requests.push_back(request);
    if (paths.empty()) return std::nullopt;
    auto path = paths.front();
    paths.pop_front();
    return path;
  }
};

class FakeProgressWindow final : public ProgressWindow {
 public:
  void InitModal(int from, int to, const std::string& text) override {
    min = from, max = to, title = text, pos = from, visible = true, cancelled = false;
    ++inits;
  }
  void PosModal(int p) override {
    pos = p;
    if (cancelAt && p >= *cancelAt) cancelled = true, visible = false;
  }
  [[nodiscard]] bool Status() const override { return cancelled; }
  void Hide() override { visible = false; }

  int min = 0, max = 0, pos = 0, inits = 0;
  std::string title;
  bool visible = false, cancelled = false;
  std::optional<int> cancelAt;  // "Anuluj" pressed once the bar reaches this position
};

// Pauses of the displays, counted; `end()` is the exit's final pause.
class CountingPauses final : public DisplayPauses {
 public:
  [[nodiscard]] bool ending() const override { return ending_; }
  void end() { ending_ = true; }
  int held = 0;                          // tokens out now
  int taken = 0;                         // tokens handed out so far
  int mainHeld = 0;                      // holds of the main timer out now
  int mainReleases = 0;                  // holds of the main timer given back so far
  std::optional<UploadUnderWay> upload;  // the upload under way
  int uploadsEnded = 0;

 protected:
  void paused() override { ++held, ++taken; }
  void resumed() override { --held; }
  void mainTimerHeld() override { ++mainHeld; }
  void mainTimerReleased() override { --mainHeld, ++mainReleases; }
  void uploadBegan(UploadUnderWay u) override { upload = std::move(u); }
  void uploadEnded() override { upload.reset(), ++uploadsEnded; }

 private:
  bool ending_ = false;
};

}  // namespace pelorin::testing

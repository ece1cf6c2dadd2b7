#pragma once
// A scoped hold that ends once, when its token goes: a window attached to something that calls it
// (the station telling its view, the remote console driving the main window), whose token detaches
// it, so the window's lifetime and the calls into it cannot come apart; or a pause of the displays.
// Move-only; an empty token (default made, or moved from) holds nothing. A window's owner keeps the
// token in the window itself, after whatever the calls reach, so that it goes first.

#include <functional>
#include <utility>

namespace pelorin {

class Attachment {
 public:
  Attachment() = default;
  explicit Attachment(std::function<void()> detach) : detach_(std::move(detach)) {}
  ~Attachment() { reset(); }
  Attachment(Attachment&& other) noexcept : detach_(std::exchange(other.detach_, nullptr)) {}
  Attachment& operator=(Attachment&& other) noexcept {
    if (this != &other) {
      reset();
      detach_ = std::exchange(other.detach_, nullptr);
    }
    return *this;
  }
  Attachment(const Attachment&) = delete;
  Attachment& operator=(const Attachment&) = delete;

  // Detaches now (once); the token is empty afterwards.
  void reset() {
    if (auto detach = std::exchange(detach_, nullptr)) detach();
  }
  [[nodiscard]] bool attached() const { return static_cast<bool>(detach_); }

 private:
  std::function<void()> detach_;
};

}  // namespace pelorin

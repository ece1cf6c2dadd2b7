#pragma once
// Names of controllers (an address setting that is not a dotted quad) resolved off the window
// thread. A name server that does not answer would otherwise hold every send to that name for
// seconds, and with it the hall images, the previews and the timers.
//
// `lookup` never blocks: it returns the name's last resolved address, or nothing while there is
// none, and starts a resolution in the background when the name is new or its last attempt
// failed a minute ago or longer. A name that fails is reported once, on the calling thread, from
// a later `lookup`. Dotted quads are the caller's business and never come here.
//
// The resolutions run on detached threads that share only their result slot with this object, so
// its owner is never held up at exit by a resolution that is still waiting for a name server.

#include <arpa/inet.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

using NameResolve = std::function<std::optional<in_addr>(const std::string& name)>;
// Told each name that failed, once per name; unset: the failure is not reported.
using NameUnresolvable = std::function<void(const std::string& name)>;

// The system's resolver (getaddrinfo, IPv4).
[[nodiscard]] std::optional<in_addr> ResolveWithSystem(const std::string& name);

class HostResolver {
 public:
  static constexpr std::chrono::seconds RetryAfter{60};

  explicit HostResolver(NameResolve resolve = ResolveWithSystem,
                        std::chrono::steady_clock::duration retryAfter = RetryAfter,
                        NameUnresolvable onUnresolvable = {});
  ~HostResolver();
  HostResolver(const HostResolver&) = delete;
  HostResolver& operator=(const HostResolver&) = delete;

  [[nodiscard]] std::optional<in_addr> lookup(const std::string& name);
  // The address a name resolved to, without starting anything (matching replies to settings).
  [[nodiscard]] std::optional<in_addr> known(const std::string& name) const;

 private:
  struct Entry {
    std::optional<in_addr> address;
    bool inFlight = false;
    bool attempted = false;
    bool reported = false;
    bool failed = false;
    std::chrono::steady_clock::time_point lastFailure{};
  };
  struct Shared {
    std::mutex mutex;
    std::map<std::string, Entry, std::less<>> entries;
  };

  NameResolve resolve_;
  // Called from `lookup` with each name that failed, once per name.
  NameUnresolvable onUnresolvable_;
  std::chrono::steady_clock::duration retryAfter_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace pelorin

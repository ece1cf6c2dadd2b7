/*
 * Resolves controller names to IPv4 addresses without making the caller wait. `lookup` works on a
 * mutex-guarded map of entries held in a `shared_ptr`, which it shares with the detached threads
 * it starts. Each thread runs the resolve function and writes the address, or the time of the
 * failure, back into that name's entry. A failure is reported to the callback only by a later
 * `lookup`, on that caller's thread.
 */
#include "link/host_resolver.h"

#include <netdb.h>
#include <sys/socket.h>

#include <cstring>
#include <thread>

#include "platform/thread_priority.h"

namespace pelorin {

std::optional<in_addr> ResolveWithSystem(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  // Any error, or an empty result, gives nothing; otherwise only the first address found is used.
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return std::nullopt;
  sockaddr_in address{};
  std::memcpy(&address, found->ai_addr, sizeof address);
  freeaddrinfo(found);
  return address.sin_addr;
}

HostResolver::HostResolver(NameResolve resolve, std::chrono::steady_clock::duration retryAfter,
                           NameUnresolvable onUnresolvable)
    : resolve_(std::move(resolve)), onUnresolvable_(std::move(onUnresolvable)), retryAfter_(retryAfter) {}

HostResolver::~HostResolver() = default;  // running resolutions keep `shared_` alive themselves

std::optional<in_addr> HostResolver::lookup(const std::string& name) {
  std::vector<std::string> failedNow;
  std::optional<in_addr> result;
  {
    std::lock_guard lock(shared_->mutex);
    // Failures are collected under the lock, but the callback is called only after the lock is
    // released. A callback may then call `lookup` again without deadlocking on the non-recursive
    // mutex.
    for (auto& [n, e] : shared_->entries) {
      if (e.failed && !e.reported) {
        e.reported = true;
        failedNow.push_back(n);
      }
    }
    Entry& entry = shared_->entries[name];
    result = entry.address;
    const auto now = std::chrono::steady_clock::now();
    // A new resolution starts only when there is no address, none is running, and either the name
    // was never tried or its last failure is at least `retryAfter_` old. With a failure at t=0 and
    // a 60 s retry, a lookup at t=30 starts nothing; one at t=60 starts again.
    if (!entry.address && !entry.inFlight && (!entry.attempted || now - entry.lastFailure >= retryAfter_)) {
      entry.inFlight = true;
      entry.attempted = true;
      // The thread holds its own copies of `shared_` and `resolve_`, so it can finish after this
      // object is destroyed.
      std::thread([shared = shared_, resolve = resolve_, name] {
        lowerCurrentThreadPriority();  // below the window thread
        const std::optional<in_addr> address = resolve(name);
        std::lock_guard done(shared->mutex);
        Entry& e = shared->entries[name];
        e.inFlight = false;
        if (address) {
          e.address = address;
          e.failed = false;
        } else {
          e.failed = true;
          e.lastFailure = std::chrono::steady_clock::now();
        }
      }).detach();
    }
  }
  if (onUnresolvable_)
    for (const auto& n : failedNow) onUnresolvable_(n);
  return result;
}

std::optional<in_addr> HostResolver::known(const std::string& name) const {
  std::lock_guard lock(shared_->mutex);
  const auto e = shared_->entries.find(name);
  return e == shared_->entries.end() ? std::nullopt : e->second.address;
}

}  // namespace pelorin

#pragma once
// The status page's HTTP server: the gate (http_gate.h) takes each complete request off the
// network and parses it; this answers it. GET, HEAD and POST of any path and query get the
// published page (a POST's body, capped by the gate, is ignored); other methods get 405 with the
// connection kept. Responses are not compressed and ranges are not served: every reader gets the
// whole page as published.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "netsvc/http_gate.h"
#include "netsvc/status_page.h"

namespace pelorin {

class StatusServer {
 public:
  using PageSource = std::function<std::shared_ptr<const StatusSnapshot>()>;

  // Opens the server on `port` (0: one the system chooses) of `address` (empty: every IPv4
  // address). Throws std::runtime_error when the port cannot be bound. `page` is called on the
  // server's thread until the destructor has returned.
  StatusServer(PageSource page, std::uint16_t port = STATUS_PAGE_PORT, std::string_view address = {},
               GateLimits limits = {});
  // Stops and joins the server's thread.
  ~StatusServer();
  StatusServer(const StatusServer&) = delete;
  StatusServer& operator=(const StatusServer&) = delete;

  [[nodiscard]] std::uint16_t port() const;
  [[nodiscard]] const GateStats& stats() const;

 private:
  class Handler;
  std::unique_ptr<Handler> handler_;
  std::unique_ptr<HttpGate> gate_;
};

}  // namespace pelorin

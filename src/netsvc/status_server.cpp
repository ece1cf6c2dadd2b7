/*
 * Answers each request the gate has parsed: the handler appends the whole response to `out` and
 * returns whether the connection stays open. The Keep-Alive line is built once from the gate's
 * limits and added only to kept responses; closed ones carry Connection: close instead. The
 * destructor ends the gate first, so no request reaches a handler that is gone.
 */
#include "netsvc/status_server.h"

#include <chrono>
#include <string>

namespace pelorin {

class StatusServer::Handler final : public RequestHandler {
 public:
  Handler(PageSource page, const GateLimits& limits)
      : page_(std::move(page)),
        keepAlive_(
            "Keep-Alive: timeout=" +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limits.idleTimeout).count()) +
            ", max=" + std::to_string(limits.maxRequestsPerConnection) + "\r\n") {}

  bool serve(const GateRequest& request, std::string& out) override {
    // Kept only when the client asked and the gate has not marked this request as the connection's
    // last.
    const bool keep = request.keepAlive && !request.last;
    if (request.method == "GET" || request.method == "HEAD" || request.method == "POST") {
      // HEAD gets the same head, Content-Length included, without the body.
      httpCommandGet(request.method == "HEAD", keep, out);
    } else {
      out += "HTTP/1.1 405 Method Not Allowed\r\nAllow: GET, HEAD, POST\r\n";
      if (!keep) out += "Connection: close\r\n";
      out += "Content-Length: 0\r\n";
      endHead(keep, out);
    }
    return keep;
  }

 private:
  // The page as the last rebuild published it, whole and uncompressed whatever the request asks
  // (ranges, encodings).
  void httpCommandGet(bool headOnly, bool keep, std::string& out) const {
    // One snapshot for the whole response, so the length and body come from the same rebuild.
    const std::shared_ptr<const StatusSnapshot> snapshot = page_();
    out += "HTTP/1.1 200 OK\r\n";
    if (!keep) out += "Connection: close\r\n";
    out += "Content-Language: polski\r\nContent-Length: ";
    out += std::to_string(snapshot->page.size());
    out += "\r\nContent-Type: text/html; charset=Windows-1250\r\n";
    endHead(keep, out);
    if (!headOnly) out += snapshot->page;
  }

  void endHead(bool keep, std::string& out) const {
    if (keep) out += keepAlive_;
    // The empty line ends the head.
    out += "\r\n";
  }

  PageSource page_;
  std::string keepAlive_;  // the Keep-Alive header line
};

StatusServer::StatusServer(PageSource page, std::uint16_t port, std::string_view address, GateLimits limits)
    : handler_(std::make_unique<Handler>(std::move(page), limits)),
      gate_(std::make_unique<HttpGate>(*handler_, port, address, limits)) {}

// Stopping the gate's thread here, before the handler is destroyed, keeps serve from running on a
// freed handler.
StatusServer::~StatusServer() { gate_.reset(); }

std::uint16_t StatusServer::port() const { return gate_->port(); }
const GateStats& StatusServer::stats() const { return gate_->stats(); }

}  // namespace pelorin

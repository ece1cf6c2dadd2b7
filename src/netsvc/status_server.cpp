#include "netsvc/status_server.h"

#include <httplib.h>

#include <cstring>

namespace pelorin {
namespace {

// One buffered request as httplib's stream: reads come from the request's bytes, writes go to
// the gate's output.
class RequestStream final : public httplib::Stream {
 public:
  RequestStream(const GateRequest& request, std::string& out) : request_(request), out_(out) {}

  bool is_readable() const override { return true; }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    const std::size_t n = std::min(size, request_.bytes.size() - pos_);
    std::memcpy(ptr, request_.bytes.data() + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    out_.append(ptr, size);
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = request_.remote.ip;
    port = request_.remote.port;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = request_.local.ip;
    port = request_.local.port;
  }
  // No socket of its own: httplib asks only to check it against select()'s limit.
  socket_t socket() const override { return -1; }

 private:
  const GateRequest& request_;
  std::string& out_;
  std::size_t pos_ = 0;
};

}  // namespace

class StatusServer::Handler final : private httplib::Server, public RequestHandler {
 public:
  Handler(PageSource page, const GateLimits& limits) : page_(std::move(page)) {
    set_keep_alive_max_count(limits.maxRequestsPerConnection);
    set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits.idleTimeout).count());
    set_payload_max_length(limits.maxBody);
    // Every path and query; no routing table, so no pattern is matched against a long path.
    set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      if (req.method != "GET" && req.method != "HEAD" && req.method != "POST")
        return HandlerResponse::Unhandled;
      httpCommandGet(res);
      return HandlerResponse::Handled;
    });
    set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, const std::exception_ptr&) { res.status = 500; });
  }

  bool serve(const GateRequest& request, std::string& out) override {
    RequestStream stream(request, out);
    const std::size_t start = out.size();
    bool closed = false;
    try {
      const bool ok = process_request(stream, request.last, closed, [](httplib::Request& req) {
        // Every reader gets the whole page as it stands, uncompressed; a 100 Continue was the
        // gate's to send.
        req.headers.erase("Accept-Encoding");
        req.headers.erase("Expect");
        req.ranges.clear();
      });
      // After a request that could not be parsed, nothing that follows on the connection can be
      // trusted to start a request.
      const bool unparsed = out.compare(start, 12, "HTTP/1.1 400") == 0;
      return ok && !closed && !unparsed && !request.last;
    } catch (...) {
      return false;
    }
  }

 private:
  // The page as the last rebuild published it.
  void httpCommandGet(httplib::Response& res) const {
    const std::shared_ptr<const StatusSnapshot> snapshot = page_();
    res.status = 200;
    res.set_header("Content-Language", "polski");
    res.set_content(snapshot->page, "text/html; charset=Windows-1250");
  }

  PageSource page_;
};

StatusServer::StatusServer(PageSource page, std::uint16_t port, std::string_view address, GateLimits limits)
    : handler_(std::make_unique<Handler>(std::move(page), limits)),
      gate_(std::make_unique<HttpGate>(*handler_, port, address, limits)) {}

StatusServer::~StatusServer() { gate_.reset(); }

std::uint16_t StatusServer::port() const { return gate_->port(); }
const GateStats& StatusServer::stats() const { return gate_->stats(); }

}  // namespace pelorin

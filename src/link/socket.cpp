/*
 * Wraps POSIX IPv4 datagram sockets and reports their errors with texts keyed by Winsock codes.
 * THxBlockSocket owns the descriptor with its local address and port. THxUdpSocket adds the remote
 * address, sending, receiving and binding. THxUdp runs a jthread that polls the socket together
 * with an eventfd and hands each datagram to the window thread, waiting until the handler returns.
 * Each address or port text is parsed into a socket address plus a display text kept beside it.
 * Rebinding must stop the receive thread before the socket is closed and reopened, and
 * SetListeningPort does it in that order.
 */
#include "link/socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <utility>

namespace pelorin {
namespace {

// One row of the error-text table.
struct CodeText {
  int code;
  std::string_view text;
};

// Searched front to back; the -1 row must stay last, because SocketErrorText returns the last row
// for any code it does not find.
constexpr std::array<CodeText, 52> ErrorTexts{{
    {0, "No Error"},
    {10004, "Interrupted system call"},
    {10009, "Bad file number"},
    {10013, "Permission denied"},
    {10014, "Bad address"},
    {10022, "Invalid argument"},
    {10024, "Too many open files"},
    {10035, "Operation would block"},
    {10036, "Operation now in progress"},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on non-socket"},
    {10039, "Destination address required"},
    {10040, "Message too long"},
    {10041, "Protocol wrong type for socket"},
    {10042, "Protocol not available"},
    {10043, "Protocol not supported"},
    {10044, "Socket type not supported"},
    {10045, "Operation not supported on socket"},
    {10046, "Protocol family not supported"},
    {10047, "Address family not supported by protocol family"},
    {10048, "Address already in use"},
    {10049, "Address not available"},
    {10050, "Network is down"},
    {10051, "Network is unreachable"},
    {10052, "Network dropped connection on reset"},
    {10053, "Connection aborted"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space available"},
    {10056, "Socket is already connected"},
    {10057, "Socket is not connected"},
    {10058, "Can't send after socket shutdown"},
    {10059, "Too many references: can't splice"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10062, "Too many levels of symbolic links"},
    {10063, "File name too long"},
    {10064, "Host is down"},
    {10065, "No route to host"},
    {10066, "Directory not empty"},
    {10067, "Too many processes"},
    {10068, "Too many users"},
    {10069, "Disc quota exceeded"},
    {10070, "Stale NFS file handle"},
    {10071, "Too many levels of remote in path"},
    {10091, "Network sub-system is unusable"},
    {10092, "WinSock DLL cannot support this application"},
    {10093, "WinSock not initialized"},
    {11001, "Host not found"},
    {11002, "Non-authoritative host not found"},
    {11003, "Non-recoverable error"},
    {11004, ""},
    {-1, "Not a WinSock error"},
}};

// POSIX errno values and the Winsock codes whose texts describe them.
constexpr std::array<std::pair<int, int>, 42> ErrnoCodes{{
    {EINTR, 10004},         {EBADF, 10009},        {EACCES, 10013},          {EFAULT, 10014},
    {EINVAL, 10022},        {EMFILE, 10024},       {EWOULDBLOCK, 10035},     {EINPROGRESS, 10036},
    {EALREADY, 10037},      {ENOTSOCK, 10038},     {EDESTADDRREQ, 10039},    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},    {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},    {EPFNOSUPPORT, 10046}, {EAFNOSUPPORT, 10047},    {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},     {ENETUNREACH, 10051},     {ENETRESET, 10052},
    {ECONNABORTED, 10053},  {ECONNRESET, 10054},   {ENOBUFS, 10055},         {EISCONN, 10056},
    {ENOTCONN, 10057},      {ESHUTDOWN, 10058},    {ETOOMANYREFS, 10059},    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},  {ELOOP, 10062},        {ENAMETOOLONG, 10063},    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},  {ENOTEMPTY, 10066},    {EUSERS, 10068},          {EDQUOT, 10069},
    {ESTALE, 10070},        {EREMOTE, 10071},
}};

// Strips spaces, tabs, CR and LF from both ends: " 80\r\n" becomes "80".
std::string_view trim(std::string_view s) {
  const auto notBlank = [](char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; };
  while (!s.empty() && !notBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && !notBlank(s.back())) s.remove_suffix(1);
  return s;
}

// ASCII digits only, with no sign: "+80" is not a number and goes to the service lookup instead.
bool isNumber(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The address rule into a socket address and its text; the port stays. False for an empty text.
bool assignAddress(std::string_view text, sockaddr_in& address, std::string& addressText) {
  // A failed host lookup throws from here. An empty text returns false and leaves the socket
  // address and its text unchanged.
  const auto parsed = ParseAddressText(text);
  if (!parsed) return false;
  address.sin_family = AF_INET;
  address.sin_addr = parsed->address;
  addressText = parsed->text;
  return true;
}

// Views an IPv4 address as the generic sockaddr that bind, sendto, recvfrom and getsockname take.
const sockaddr* asSockaddr(const sockaddr_in& a) { return reinterpret_cast<const sockaddr*>(&a); }
sockaddr* asSockaddr(sockaddr_in& a) { return reinterpret_cast<sockaddr*>(&a); }

}  // namespace

// A linear search whose first match wins; an unlisted code falls back to the table's last row.
std::string SocketErrorText(int winsockCode) {
  for (const auto& e : ErrorTexts)
    if (e.code == winsockCode) return std::string(e.text);
  return std::string(ErrorTexts.back().text);
}

int WinsockCodeOf(int posixErrno) {
  // 0 is answered first because no errno in the table is 0, and the search alone would give -1.
  if (posixErrno == 0) return 0;
  for (const auto& [e, code] : ErrnoCodes)
    if (e == posixErrno) return code;
  return -1;
}

// Reads errno directly, so it must be called before anything else can change errno.
std::string GetSocketLastError() { return SocketErrorText(WinsockCodeOf(errno)); }

std::string DottedText(in_addr address) {
  // INET_ADDRSTRLEN holds the longest dotted form plus its terminator.
  std::array<char, INET_ADDRSTRLEN> buf{};
  inet_ntop(AF_INET, &address, buf.data(), buf.size());
  return buf.data();
}

std::optional<AddressText> ParseAddressText(std::string_view text) {
  const std::string trimmed(trim(text));
  if (trimmed.empty()) return std::nullopt;
  AddressText out;
  if (inet_pton(AF_INET, trimmed.c_str(), &out.address) == 1) {
    out.text = trimmed;
    return out;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  // Only a name that is not dotted-decimal reaches the resolver; any error or an empty answer list
  // throws.
  if (getaddrinfo(trimmed.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
    throw SocketError("Invalid address: " + trimmed);
  // The first IPv4 answer is copied out before the list is freed, and the text becomes that
  // answer's dotted form.
  out.address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  out.text = DottedText(out.address);
  return out;
}

std::optional<PortText> ParsePortText(std::string_view text) {
  const std::string trimmed(trim(text));
  if (trimmed.empty()) return std::nullopt;
  if (isNumber(trimmed)) {
    std::uint32_t value = 0;
    // Masking at each step keeps the low 16 bits of the whole number: "70000" gives port 4464,
    // while the text stays "70000".
    for (char c : trimmed) value = (value * 10 + static_cast<std::uint32_t>(c - '0')) & 0xFFFFu;
    return PortText{static_cast<std::uint16_t>(value), trimmed};
  }
  servent entry{};
  servent* found = nullptr;
  std::array<char, 1024> buf{};
  // The reentrant lookup writes into the local buffer and accepts a service of any protocol.
  if (getservbyname_r(trimmed.c_str(), nullptr, &entry, buf.data(), buf.size(), &found) != 0 ||
      found == nullptr)
    throw SocketError("Invalid port: " + trimmed);
  // s_port is in network byte order, so ntohs is needed here; the text becomes the number, so a
  // name listed as port 80 gives "80".
  const auto port = ntohs(static_cast<std::uint16_t>(found->s_port));
  return PortText{port, std::to_string(port)};
}

// ---- THxBlockSocket ----

THxBlockSocket::THxBlockSocket(NotifyHandler notify) : notify_(std::move(notify)) {}

THxBlockSocket::~THxBlockSocket() { CloseSocket(); }

// Shuts the socket down before closing it. The port and server-address texts are reset, so a later
// bind needs SetPort again; the port already stored in rServerAddress_ is left as it was.
void THxBlockSocket::CloseSocket() {
  if (!sktSocket_.valid()) return;
  shutdown(sktSocket_.get(), SHUT_RDWR);
  sktSocket_.close();
  sPortNr_ = UNSET;
  sServerAddress_ = UNKNOWN;
  serverAddressSet_ = false;
}

void THxBlockSocket::SetSocket(int handle) {
  // -1 and the handle already held are both ignored.
  if (handle == -1 || handle == sktSocket_.get()) return;
  sktSocket_ = UniqueFd(handle);
}

void THxBlockSocket::SetServerAddress(std::string_view text) {
  // An empty text leaves both the previous address and serverAddressSet_ as they were.
  if (assignAddress(text, rServerAddress_, sServerAddress_)) serverAddressSet_ = true;
}

void THxBlockSocket::SetPort(std::string_view text) {
  const auto parsed = ParsePortText(text);
  if (!parsed) return;
  // Stored in network byte order for bind; the text is the parsed form.
  rServerAddress_.sin_port = htons(parsed->port);
  sPortNr_ = parsed->text;
}

// With wakeFd -1, only the socket is polled.
Readiness THxBlockSocket::CanRead(std::chrono::milliseconds timeout, int wakeFd) const {
  if (!sktSocket_.valid()) return Readiness::Failed;
  std::array<pollfd, 2> fds{{{sktSocket_.get(), POLLIN, 0}, {wakeFd, POLLIN, 0}}};
  const nfds_t count = wakeFd == -1 ? 1 : 2;
  const int n = poll(fds.data(), count, static_cast<int>(timeout.count()));
  // An interrupted poll counts as a timeout, so the caller simply polls again.
  if (n < 0) return errno == EINTR ? Readiness::TimedOut : Readiness::Failed;
  if (n == 0) return Readiness::TimedOut;
  // The wake descriptor is checked first, so a stop request wins even when a datagram is waiting.
  if (count == 2 && (fds[1].revents & POLLIN) != 0) return Readiness::Woken;
  if ((fds[0].revents & POLLIN) != 0) return Readiness::Readable;
  // Activity without POLLIN, such as an error only, is reported as Failed.
  return Readiness::Failed;
}

void THxBlockSocket::Notify(const std::string& text) const {
  // Without a handler, the text goes to standard output.
  if (notify_)
    notify_(text);
  else
    std::cout << text << '\n';
}

// ---- THxUdpSocket ----

THxUdpSocket::THxUdpSocket(NotifyHandler notify) : THxBlockSocket(std::move(notify)) {}

void THxUdpSocket::OpenSocket() {
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s == -1) throw SocketError("Invalid udp-socket returned, message: " + GetSocketLastError());
  SetSocket(s);  // closes the one held before; the port and address texts stay
  // The fresh socket is unbound, whatever the previous one was.
  bBound_ = false;
}

void THxUdpSocket::SetRemoteAddress(std::string_view text) {
  (void)assignAddress(text, rRemoteAddress_, sRemoteAddress_);
}

void THxUdpSocket::SetRemotePort(std::string_view text) {
  const auto parsed = ParsePortText(text);
  if (!parsed) return;
  rRemoteAddress_.sin_port = htons(parsed->port);
  sRemotePort_ = parsed->text;
}

bool THxUdpSocket::SendData(std::span<const std::uint8_t> bytes) { return SendTo(rRemoteAddress_, bytes); }

bool THxUdpSocket::SendTo(const sockaddr_in& to, std::span<const std::uint8_t> bytes) {
  if (!sktSocket_.valid()) return false;
  // MSG_DONTWAIT fails on a full send queue instead of blocking, and MSG_NOSIGNAL suppresses
  // SIGPIPE; a short count also returns false.
  const auto sent = sendto(sktSocket_.get(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                           asSockaddr(to), sizeof to);
  return sent == static_cast<ssize_t>(bytes.size());
}

void THxUdpSocket::EnableBroadcast() {
  const int on = 1;
  // Any setsockopt error is ignored.
  if (sktSocket_.valid()) setsockopt(sktSocket_.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
}

std::optional<std::span<const std::uint8_t>> THxUdpSocket::ReceiveData(std::chrono::milliseconds timeout,
                                                                       int wakeFd) {
  // Readable is the only readiness that leads to a read: with 40 bytes pending, the buffer is 41
  // bytes and recvfrom returns 40.
  if (CanRead(timeout, wakeFd) != Readiness::Readable) return std::nullopt;
  int pending = 0;
  if (ioctl(sktSocket_.get(), FIONREAD, &pending) != 0) {
    Notify("Ioctl went wrong, message: " + GetSocketLastError());
    return std::nullopt;
  }
  // The pending count covers at least the next datagram; one spare byte keeps the buffer valid
  // for an empty datagram, which is consumed here and not handed on.
  pRcvBuf_.assign(static_cast<std::size_t>(std::max(pending, 0)) + 1, 0);
  socklen_t fromLength = sizeof rRcvAddress_;
  const auto got =
      recvfrom(sktSocket_.get(), pRcvBuf_.data(), pRcvBuf_.size(), 0, asSockaddr(rRcvAddress_), &fromLength);
  if (got < 0) {
    Notify(GetSocketLastError());
    return std::nullopt;
  }
  // The sender's texts are updated even for an empty datagram that is then dropped.
  sRcvAddress_ = DottedText(rRcvAddress_.sin_addr);
  sRcvPort_ = std::to_string(ntohs(rRcvAddress_.sin_port));
  if (got == 0) return std::nullopt;
  return std::span<const std::uint8_t>(pRcvBuf_.data(), static_cast<std::size_t>(got));
}

bool THxUdpSocket::BindSocket(AddressReuse reuse) {
  // The check compares the port text with UNSET, which CloseSocket restores.
  if (sPortNr_ == UNSET) throw SocketError("UDP Server-port not set");
  rServerAddress_.sin_family = AF_INET;
  // Binds to all local addresses unless SetServerAddress succeeded since the last close.
  if (!serverAddressSet_) rServerAddress_.sin_addr.s_addr = htonl(INADDR_ANY);
  if (reuse == AddressReuse::Shared) {
    const int on = 1;
    // SO_REUSEADDR is set only for Shared; an exclusive bind leaves it at the socket's default.
    setsockopt(sktSocket_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  }
  if (bind(sktSocket_.get(), asSockaddr(rServerAddress_), sizeof rServerAddress_) != 0) {
    // Kept for BindError until the next successful bind clears it.
    sBindError_ = GetSocketLastError();
    Notify(sBindError_);
    return false;
  }
  sBindError_.clear();
  return true;
}

void THxUdpSocket::SetListening(bool on, AddressReuse reuse) {
  // Asking for the current state does nothing. Turning listening off closes the socket, so it must
  // be reopened before the next bind.
  if (on == bBound_) return;
  if (on) {
    bBound_ = BindSocket(reuse);
  } else {
    CloseSocket();
    bBound_ = false;
  }
}

std::uint16_t THxUdpSocket::BoundPort() const {
  if (!bBound_ || !sktSocket_.valid()) return 0;
  sockaddr_in local{};
  socklen_t length = sizeof local;
  // getsockname reports the port the system chose when the socket was bound to port 0.
  if (getsockname(sktSocket_.get(), asSockaddr(local), &length) != 0) return 0;
  return ntohs(local.sin_port);
}

// ---- THxUdp ----

namespace {
// Set on a receive thread: its stop request, which also cancels its hand-overs.
thread_local const std::stop_token* receiveThreadStop = nullptr;
}  // namespace

THxUdp::THxUdp(WindowThreadHandover& handover, DataHandler onData, NotifyHandler onNotify)
    : handover_(handover),
      onData_(std::move(onData)),
      onNotify_(std::move(onNotify)),
      udpSock_([this](const std::string& text) { Notify(text); }) {
  // Nonblocking, so the drain in StopThread cannot hang when the counter is already zero.
  wakeFd_ = UniqueFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wakeFd_.valid()) throw SocketError("Invalid udp-socket returned, message: " + GetSocketLastError());
  // udpSock_'s notices go through this object's Notify, so a notice raised on the receive thread
  // reaches onNotify_ on the window thread.
  udpSock_.OpenSocket();
}

THxUdp::~THxUdp() { StopThread(); }

void THxUdp::StopThread() {
  if (!thread_.joinable()) return;
  // The stop is requested before the eventfd write, so the woken loop sees the request when it
  // checks.
  thread_.request_stop();
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = write(wakeFd_.get(), &one, sizeof one);
  thread_.join();
  std::uint64_t drained = 0;
  // Draining the counter keeps the next receive thread from seeing a stale wake and returning
  // Woken at once.
  [[maybe_unused]] const auto drainedBytes = read(wakeFd_.get(), &drained, sizeof drained);
}

bool THxUdp::SetListeningPort(std::string_view port, std::string_view bindAddress, AddressReuse reuse) {
  // The thread is stopped before the socket is closed, so no receive runs on a closed descriptor.
  StopThread();
  udpSock_.SetListening(false, reuse);
  udpSock_.SetPort(port);
  udpSock_.OpenSocket();
  // CloseSocket has already cleared any earlier bind address, so an empty one means all local
  // addresses.
  if (!bindAddress.empty()) udpSock_.SetServerAddress(bindAddress);
  // Stored as given, even when the bind below fails.
  sListeningPort_ = std::string(port);
  udpSock_.SetListening(true, reuse);
  if (!udpSock_.Listening()) return false;
  // A receive thread is started only when the bind succeeded.
  thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
  return true;
}

bool THxUdp::SendData(std::span<const std::uint8_t> bytes) {
  // Compares the stored texts with UNSET; an address or port never set keeps that text.
  if (GetDestinationAddress() == UNSET) throw SocketError("Destination-address not set.");
  if (GetDestinationPort() == UNSET) throw SocketError("Destination-port not set");
  return udpSock_.SendData(bytes);
}

void THxUdp::Run(const std::stop_token& stop) {
  // Marks this thread as the receive thread, so Notify hands its texts over instead of calling the
  // handler directly.
  receiveThreadStop = &stop;
  while (!stop.stop_requested()) {
    try {
      ExecProc(stop);
    } catch (const std::exception& e) {
      // One bad pass costs that datagram, never the receiver.
      Notify(std::string("Exception: ") + e.what());
    }
  }
}

void THxUdp::ExecProc(const std::stop_token& stop) {
  // A wake or a timeout returns, and Run's loop then checks the stop request.
  const auto ready = udpSock_.CanRead(std::chrono::seconds(1), wakeFd_.get());
  if (ready == Readiness::Failed) {
    // A broken socket must not spin the loop: wait for the stop request, at most a second.
    pollfd fd{wakeFd_.get(), POLLIN, 0};
    // A broken socket would otherwise make the loop spin; this waits on the eventfd alone.
    poll(&fd, 1, 1000);
    return;
  }
  if (ready != Readiness::Readable) return;
  // The socket is already readable, so a zero timeout is enough.
  const auto bytes = udpSock_.ReceiveData(std::chrono::milliseconds(0), wakeFd_.get());
  if (!bytes || !onData_) return;
  std::string failure;
  // The handler gets references to the socket's own texts; only this thread receives, so they stay
  // unchanged until the hand-over returns.
  const std::string& ip = udpSock_.ReceiveAddress();
  const std::string& port = udpSock_.ReceivePort();
  handover_.runAndWait(
      [&] {
        // A stop requested before the window thread runs the task skips the handler.
        if (stop.stop_requested()) return;
        try {
          onData_(*bytes, ip, port);
        } catch (const std::exception& e) {
          failure = e.what();
        } catch (...) {
          failure = "unknown error";
        }
      },
      stop);
  // The handler's failure is reported only after the hand-over has returned, so the hand-over in
  // Notify never nests inside the one above.
  if (!failure.empty()) Notify("Exception: " + failure);
}

void THxUdp::Notify(const std::string& text) {
  if (!onNotify_) return;
  // Null on every thread that never ran Run, so the handler is called directly there.
  if (receiveThreadStop == nullptr) {
    onNotify_(text);  // already on the window thread
    return;
  }
  handover_.runAndWait([&] { onNotify_(text); }, *receiveThreadStop);
}

}  // namespace pelorin

#pragma once
// The socket layer: blocking IPv4 datagram sockets on POSIX and a receiver that waits for
// datagrams on a thread of its own and hands each one, synchronously, to the window thread.
//
// Errors the caller must act on are thrown as SocketError with an English text; failures inside
// the receive loop are passed to the notify handler instead and the loop goes on.

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/handover.h"
#include "platform/unique_fd.h"

namespace pelorin {

inline constexpr std::string_view UNSET = "<unset>";      // a port or address that is not set
inline constexpr std::string_view UNKNOWN = "<unknown>";  // a server address that is not set

class SocketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The error texts of the socket layer, keyed by the Winsock codes they were first written for:
// 0 "No Error", 10048 "Address already in use", 11004 empty, anything unlisted "Not a WinSock error".
[[nodiscard]] std::string SocketErrorText(int winsockCode);
// The Winsock code standing for a POSIX errno value (0 for 0; -1 when none matches).
[[nodiscard]] int WinsockCodeOf(int posixErrno);
// The text of the calling thread's last socket error (errno).
[[nodiscard]] std::string GetSocketLastError();

// An IPv4 address taken from a text: trimmed; empty gives nothing; dotted-decimal is taken as it
// stands; anything else is looked up as a host name (first IPv4 answer). A failed lookup throws
// "Invalid address: " + the trimmed text.
struct AddressText {
  in_addr address{};
  std::string text;  // the dotted form
};
[[nodiscard]] std::optional<AddressText> ParseAddressText(std::string_view text);
// A port taken from a text: trimmed; empty gives nothing; digits give the number's low 16 bits;
// anything else is a service name. An unknown name throws "Invalid port: " + the trimmed text.
struct PortText {
  std::uint16_t port = 0;
  std::string text;
};
[[nodiscard]] std::optional<PortText> ParsePortText(std::string_view text);
[[nodiscard]] std::string DottedText(in_addr address);

using NotifyHandler = std::function<void(const std::string&)>;

// Whether a bound socket shares its port with sockets bound to other addresses of the same
// machine (SO_REUSEADDR, asked by both sides). The program's reply port is bound exclusively: a
// port another socket holds, or that another copy of the program would share, is "Address
// already in use".
enum class AddressReuse { Exclusive, Shared };

enum class Readiness { Readable, TimedOut, Woken, Failed };

// A blocking socket handle with its local ("server") address and port. Owns the handle: the
// destructor closes it. Not copyable; used by one thread at a time.
class THxBlockSocket {
 public:
  explicit THxBlockSocket(NotifyHandler notify = {});
  virtual ~THxBlockSocket();
  THxBlockSocket(const THxBlockSocket&) = delete;
  THxBlockSocket& operator=(const THxBlockSocket&) = delete;

  // Shuts the held socket down and closes it; with none held nothing happens.
  void CloseSocket();
  // Takes ownership of `handle` (closing the one held before); -1 is not taken.
  void SetSocket(int handle);
  [[nodiscard]] int GetSocket() const { return sktSocket_.get(); }

  void SetServerAddress(std::string_view text);  // the local address to bind; throws on a bad text
  void SetPort(std::string_view text);           // the local port; throws on a bad text
  [[nodiscard]] const std::string& PortText() const { return sPortNr_; }
  [[nodiscard]] const std::string& ServerAddressText() const { return sServerAddress_; }

  // Waits up to `timeout` for a datagram. A readable `wakeFd` ends the wait early (Woken).
  [[nodiscard]] Readiness CanRead(std::chrono::milliseconds timeout, int wakeFd = -1) const;

 protected:
  void Notify(const std::string& text) const;

  UniqueFd sktSocket_;
  sockaddr_in rServerAddress_{};
  std::string sPortNr_{UNSET};
  std::string sServerAddress_{UNKNOWN};
  bool serverAddressSet_ = false;  // bind there instead of all local addresses
  NotifyHandler notify_;
};

// The datagram form: sends to its remote address, receives with the sender's address, binds.
class THxUdpSocket : public THxBlockSocket {
 public:
  explicit THxUdpSocket(NotifyHandler notify = {});

  // Opens a fresh IPv4 datagram socket in place of the held one; throws
  // "Invalid udp-socket returned, message: " + the error text when that fails.
  void OpenSocket();

  void SetRemoteAddress(std::string_view text);  // throws "Invalid address: ..."
  void SetRemotePort(std::string_view text);     // throws "Invalid port: ..."
  [[nodiscard]] const std::string& RemoteAddress() const { return sRemoteAddress_; }
  [[nodiscard]] const std::string& RemotePort() const { return sRemotePort_; }

  // One datagram to the remote address without waiting for room in the send queue; false when
  // the send fails (the datagram is lost).
  [[nodiscard]] bool SendData(std::span<const std::uint8_t> bytes);
  // One datagram to `to`, likewise.
  [[nodiscard]] bool SendTo(const sockaddr_in& to, std::span<const std::uint8_t> bytes);
  void EnableBroadcast();

  // Receives one datagram after waiting up to `timeout` (a readable `wakeFd` ends the wait). The
  // bytes stay valid until the next receive. Nothing when no datagram came, the receive failed or
  // the datagram was empty (an empty one is consumed).
  [[nodiscard]] std::optional<std::span<const std::uint8_t>> ReceiveData(std::chrono::milliseconds timeout,
                                                                         int wakeFd = -1);
  [[nodiscard]] const std::string& ReceiveAddress() const { return sRcvAddress_; }
  [[nodiscard]] const std::string& ReceivePort() const { return sRcvPort_; }

  // Binds the held socket to its port on the server address (all local addresses when none was
  // set); throws "UDP Server-port not set" without a port; notifies the error and returns false
  // when binding fails.
  [[nodiscard]] bool BindSocket(AddressReuse reuse);
  void SetListening(bool on, AddressReuse reuse);
  [[nodiscard]] bool Listening() const { return bBound_; }
  // Why the last bind failed ("Address already in use"); empty after a bind that succeeded.
  [[nodiscard]] const std::string& BindError() const { return sBindError_; }
  // The port actually bound (the one the system chose for port 0); 0 when not bound.
  [[nodiscard]] std::uint16_t BoundPort() const;

 private:
  sockaddr_in rRemoteAddress_{};
  std::string sRemoteAddress_{UNSET};
  std::string sRemotePort_{UNSET};
  sockaddr_in rRcvAddress_{};
  std::string sRcvAddress_{UNSET};
  std::string sRcvPort_;
  bool bBound_ = false;
  std::string sBindError_;
  std::vector<std::uint8_t> pRcvBuf_;
};

// The datagram receiver: binds a port and hands every datagram that arrives to the data handler
// on the window thread, through the hand-over, waiting until the handler has returned. The
// handler may read the bytes without a lock; they are valid only during the call.
//
// The handlers are given at its making: `onData` takes the datagrams, `onNotify` the receiver's
// notices (a failed bind, a failed receive), both on the window thread; either may stay unset.
// Create, configure and destroy it on one thread (the window thread in the program). Destroying it stops the
// receive thread promptly, also while the thread waits for a hand-over the window thread will never run: the
// wait is cancelled.
class THxUdp {
 public:
  using DataHandler = std::function<void(std::span<const std::uint8_t> bytes, const std::string& remoteIp,
                                         const std::string& port)>;

  explicit THxUdp(WindowThreadHandover& handover, DataHandler onData = {}, NotifyHandler onNotify = {});
  ~THxUdp();
  THxUdp(const THxUdp&) = delete;
  THxUdp& operator=(const THxUdp&) = delete;

  void SetDestinationAddress(std::string_view text) { udpSock_.SetRemoteAddress(text); }
  void SetDestinationPort(std::string_view text) { udpSock_.SetRemotePort(text); }
  [[nodiscard]] const std::string& GetDestinationAddress() const { return udpSock_.RemoteAddress(); }
  [[nodiscard]] const std::string& GetDestinationPort() const { return udpSock_.RemotePort(); }

  // (Re)binds to `port` on `bindAddress` (empty: all local addresses) and starts the receive
  // thread. Returns whether it listens; a failed bind has been notified and nothing is received.
  bool SetListeningPort(std::string_view port, std::string_view bindAddress = {},
                        AddressReuse reuse = AddressReuse::Exclusive);
  [[nodiscard]] const std::string& ListeningPort() const { return sListeningPort_; }
  [[nodiscard]] bool Listening() const { return udpSock_.Listening(); }
  // Why the bind of SetListeningPort failed; empty while it listens.
  [[nodiscard]] const std::string& BindError() const { return udpSock_.BindError(); }
  [[nodiscard]] std::uint16_t BoundPort() const { return udpSock_.BoundPort(); }

  // Sends through the receiver's own socket; throws "Destination-address not set." or
  // "Destination-port not set" when those are unset.
  [[nodiscard]] bool SendData(std::span<const std::uint8_t> bytes);

 private:
  void StopThread();
  void Run(const std::stop_token& stop);
  void ExecProc(const std::stop_token& stop);
  void Notify(const std::string& text);

  WindowThreadHandover& handover_;
  const DataHandler onData_;
  const NotifyHandler onNotify_;
  THxUdpSocket udpSock_;
  std::string sListeningPort_;
  UniqueFd wakeFd_;  // eventfd: ends the receive thread's wait at once when it is asked to stop
  std::jthread thread_;
};

}  // namespace pelorin

// Loopback TCP for the debugging channel: a server bound to 127.0.0.1 only,
// with one thread per client connection, and a client connect.
//
// A Connection reads text lines (terminator, time-out, length limit) and
// streams (a 4-byte big-endian byte count, then the bytes), and writes lines
// (CR LF appended) and streams. One thread reads at a time; writes may come
// from any thread (they are serialised), so the GUI thread can write
// commands on a connection whose own thread is blocked in a read. close()
// may be called from any thread and wakes a blocked reader.
//
// Port 1968 on loopback is reachable by every local user, so both ends
// accept a peer only when its socket belongs to the same user id: the
// peer's socket is looked up in /proc/net/tcp by its address pair and its
// uid column compared with ours.
//
// Known gaps: IPv4 loopback only; no TLS (nothing leaves the machine).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace base::net {

// How a line ends on the wire.
enum class Terminator {
  CrLf,  // the line ends with CR LF; a lone LF or CR is part of the line
  Lf,    // the line ends with LF; a CR right before it is dropped
};

enum class ReadStatus {
  Ok,        // a complete line or stream
  TimedOut,  // nothing complete arrived in time; what did arrive stays buffered
  Closed,    // the peer closed (or close() was called) before a complete item
  TooLong,   // the line or the stream's count passed the limit; close the connection
  Error,     // a transport error; the connection is unusable
};

struct LineResult {
  ReadStatus status = ReadStatus::Error;
  std::string text;  // the line without its terminator (Ok only)
};

struct StreamResult {
  ReadStatus status = ReadStatus::Error;
  std::vector<uint8_t> bytes;  // Ok only
};

class Connection {
 public:
  // Takes over a connected socket.
  explicit Connection(int fd);
  ~Connection();  // closes the socket
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Reads one line within timeoutMs (the whole line, not each byte; < 0 waits
  // without limit). A line longer than maxLength characters (terminator not
  // counted) gives TooLong.
  LineResult readLine(int timeoutMs, size_t maxLength, Terminator terminator = Terminator::CrLf);
  // Reads a 4-byte big-endian count and that many bytes within timeoutMs.
  // A count above maxSize gives TooLong without reading the bytes.
  StreamResult readStream(int timeoutMs, size_t maxSize);
  // Waits up to timeoutMs for at least one byte and gives the first one
  // without taking it: the next read still starts with it.
  ReadStatus peekByte(int timeoutMs, uint8_t& byte);

  // Writes text and CR LF. False when the connection is closed, the peer is
  // gone or nothing could be written for the write time-out.
  bool writeLine(std::string_view text);
  // Writes the 4-byte big-endian count of bytes and the bytes.
  bool writeStream(std::span<const uint8_t> bytes);
  // Writes raw bytes (tests use it to send malformed input).
  bool writeRaw(std::span<const uint8_t> bytes);
  bool writeRaw(std::string_view bytes);

  // True when received bytes wait unread: buffered here or in the socket.
  bool inputPending();
  // Drops every byte that has arrived but was not read yet.
  void discardPendingInput();

  // Shuts the socket down; a blocked read returns Closed, later writes fail.
  // Safe from any thread; the descriptor itself is freed by the destructor.
  void close();
  bool isOpen() const;

  // The socket, to poll() it together with other descriptors (a program
  // that also waits for window messages). Check inputPending() first: bytes
  // already buffered here do not make the socket readable. Read and write
  // only through this object.
  int fd() const { return fd_; }

 private:
  // Waits for input until deadlineMs (-1: no limit) and appends what came.
  ReadStatus receiveSome(int64_t deadlineMs);
  bool sendAll(const uint8_t* data, size_t size);

  const int fd_;
  std::mutex readMutex_;    // one reader at a time
  std::mutex bufferMutex_;  // the input buffer (readers, inputPending, discard)
  std::vector<uint8_t> buffer_;
  std::mutex writeMutex_;                        // one writer at a time
  static constexpr int kWriteTimeoutMs = 10000;  // how long a write waits for the peer
  std::atomic<bool> open_{true};
};

using ConnectionPtr = std::shared_ptr<Connection>;

struct ServerOptions {
  uint16_t port = 0;          // 0: an ephemeral port (tests), see Server::port()
  size_t maxConnections = 1;  // further clients are closed at once
  bool sameUserOnly = true;   // refuse clients of another user id
};

// A TCP server on 127.0.0.1. Each accepted client gets its own thread, which
// runs the handler once; when the handler returns, the connection is closed.
class Server {
 public:
  using Handler = std::function<void(const ConnectionPtr&)>;

  Server() = default;
  ~Server();  // stop()
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds, listens and starts accepting. False (with a reason in error) when
  // the port cannot be bound (a port another program holds is named so) or
  // the server is already active.
  bool start(const ServerOptions& options, Handler handler, std::string* error = nullptr);
  // Closes the listener and every connection and joins all threads. Must not
  // be called from a connection's handler.
  void stop();
  bool active() const;
  // The bound port (the chosen one when started with port 0).
  uint16_t port() const;
  // Connections whose handler is still running.
  size_t connectionCount() const;
  // Clients turned away (too many, another user) since start.
  size_t refusedCount() const;
  // Of those, the ones turned away because the connections were all taken.
  size_t busyCount() const;

 private:
  struct Client;
  void acceptLoop();
  void reapFinished();

  mutable std::mutex mutex_;
  ServerOptions options_;
  Handler handler_;
  int listenFd_ = -1;
  int wakeFd_ = -1;  // eventfd that ends the accept loop
  uint16_t port_ = 0;
  std::thread acceptThread_;
  std::vector<std::shared_ptr<Client>> clients_;
  size_t refused_ = 0;
  size_t busy_ = 0;
  bool active_ = false;
};

// Connects to 127.0.0.1:port within timeoutMs. Null (with a reason in error)
// when nobody listens, the attempt times out or, with sameUserOnly, the
// listening socket belongs to another user, or our own server turned the
// connection away at once because another client holds it (busy).
ConnectionPtr connectLoopback(uint16_t port, int timeoutMs, std::string* error = nullptr,
                              bool sameUserOnly = true);

// The user id owning the TCP socket whose local end is localAddr:localPort
// and remote end remoteAddr:remotePort (addresses and ports in network
// order), read from the given /proc/net/tcp text (or /proc/net/tcp6, whose
// IPv4-mapped entries count); -1 when not listed. With mustBeOpen a socket
// without an inode (closed by its program, its uid no longer known) is not
// taken either.
long socketOwnerFromProcTable(std::string_view procNetTcp, uint32_t localAddr, uint16_t localPort,
                              uint32_t remoteAddr, uint16_t remotePort, bool mustBeOpen = false);

}  // namespace base::net

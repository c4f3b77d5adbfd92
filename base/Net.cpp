#include "base/Net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/Deadline.h"
#include "base/SystemError.h"

namespace base::net {

namespace {

// Reads errno, so it must run before a ::close() or another call that may change it.
std::string errnoText(const std::string& what) {
  return what + ": " + base::systemErrorText(errno);
}

void setError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

sockaddr_in loopbackAddress(uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// Reads to the end of the stream, because files under /proc report no useful size. A table that
// cannot be opened gives "", in which no owner is found.
std::string readProcTable(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Whether the TCP socket at the other end of fd belongs to our user id.
// The peer's socket has the peer's address as its local end and ours as
// its remote end.
// A client's socket always has its inode while its program holds it open; a
// server's accepted socket has none until accept() takes it from the queue.
bool peerIsSameUser(int fd, bool peerMustBeOpen) {
  sockaddr_in self{}, peer{};
  socklen_t len = sizeof self;
  // Whatever cannot be found out, here or below, counts as another user.
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&self), &len) != 0) return false;
  len = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) return false;
  // A peer on an IPv6 socket shows up in the IPv6 table.
  long owner = -1;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    owner = socketOwnerFromProcTable(readProcTable(table), peer.sin_addr.s_addr, peer.sin_port,
                                     self.sin_addr.s_addr, self.sin_port, peerMustBeOpen);
    if (owner >= 0) break;
  }
  // The test for -1 must come before the cast, which would turn "not found" into a large user id.
  return owner >= 0 && static_cast<uid_t>(owner) == geteuid();
}

// Whether the socket listening on 127.0.0.1:port (or on every address)
// belongs to our user id.
bool listenerIsOurs(uint16_t port) {
  for (const uint32_t local : {htonl(INADDR_LOOPBACK), htonl(INADDR_ANY)}) {
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
      // A listening socket has no peer, and the table shows its remote end as address 0, port 0.
      const long owner =
          socketOwnerFromProcTable(readProcTable(table), local, htons(port), 0, 0, true);
      if (owner >= 0) return static_cast<uid_t>(owner) == geteuid();
    }
  }
  return false;
}

bool parseHex(std::string_view text, uint32_t& value) {
  // Eight digits fill 32 bits exactly, so value cannot overflow below. On failure value may
  // already have been changed.
  if (text.empty() || text.size() > 8) return false;
  value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else
      return false;
    // "07B0" runs through 0, 7, 123 and ends at 1968.
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return true;
}

// "0100007F:07B0" as printed by the kernel: the address as the raw 32-bit
// value in hex, the port in host order. An IPv6 table prints four such
// words; only an IPv4-mapped address (::ffff:a.b.c.d) is taken, as its
// IPv4 word.
bool parseEndpoint(std::string_view text, uint32_t& addr, uint16_t& port) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view address = text.substr(0, colon);
  if (address.size() == 32) {
    uint32_t w0, w1, w2;
    // The kernel prints each word as a host-order number, so the mapped prefix must be compared
    // through htonl(): on a little-endian machine it reads FFFF0000.
    if (!parseHex(address.substr(0, 8), w0) || !parseHex(address.substr(8, 8), w1) ||
        !parseHex(address.substr(16, 8), w2) || w0 != 0 || w1 != 0 || w2 != htonl(0xFFFF))
      return false;
    address = address.substr(24);
  }
  uint32_t p;
  if (!parseHex(address, addr) || !parseHex(text.substr(colon + 1), p) || p > 0xFFFF) return false;
  port = static_cast<uint16_t>(p);
  return true;
}

}  // namespace

// Takes addresses and ports in network order, as sockaddr_in holds them. Returns the user id of
// the first matching row, or -1 when there is none.
long socketOwnerFromProcTable(std::string_view table, uint32_t localAddr, uint16_t localPort,
                              uint32_t remoteAddr, uint16_t remotePort, bool mustBeOpen) {
  constexpr std::string_view TimeWait = "06";  // its uid column is always 0
  size_t pos = 0;
  while (pos < table.size()) {
    size_t end = table.find('\n', pos);
    if (end == std::string_view::npos) end = table.size();
    std::istringstream fields{std::string(table.substr(pos, end - pos))};
    pos = end + 1;
    // In a data row the two queue sizes are joined by a colon into one field, and so are the
    // timer's two numbers; that is why ten fields reach the inode.
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
          timeout >> inode))
      continue;
    // A socket its program has already closed has no inode any more and shows
    // uid 0 whoever opened it: its owner is unknown.
    if (mustBeOpen && inode == "0") continue;
    uint32_t la, ra;
    uint16_t lp, rp;
    // The table's heading line drops out here, as its words hold no endpoint.
    if (!parseEndpoint(local, la, lp) || !parseEndpoint(remote, ra, rp)) continue;
    // Addresses are compared raw, but the table prints ports in host order, hence ntohs() on the
    // ports alone.
    if (la != localAddr || lp != ntohs(localPort) || ra != remoteAddr || rp != ntohs(remotePort) ||
        state == TimeWait)
      continue;
    char* stop = nullptr;
    const long owner = std::strtol(uid.c_str(), &stop, 10);
    if (stop && *stop == '\0' && owner >= 0) return owner;
  }
  return -1;
}

// ---------------------------------------------------------------------------

Connection::Connection(int fd) : fd_(fd) {
  // Each line or stream goes out in one write: send it at once, so that a
  // stop report and its answer are not held back for an acknowledgement.
  const int on = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// The descriptor is released here and not in close(), so its number cannot be reused for another
// file while a thread still waits on it.
Connection::~Connection() {
  close();
  ::close(fd_);
}

// May be called from another thread and more than once: the exchange lets one call through. The
// shutdown wakes a thread that is polling this socket.
void Connection::close() {
  if (open_.exchange(false)) ::shutdown(fd_, SHUT_RDWR);
}

bool Connection::isOpen() const { return open_; }

// One wait and one read. Ok means "look at the buffer again" and not that bytes arrived: an
// interrupted wait gives Ok too, and the callers' loops go on under the same deadline.
ReadStatus Connection::receiveSome(int64_t until) {
  if (!open_) return ReadStatus::Closed;
  pollfd p{fd_, POLLIN, 0};
  const int ready = ::poll(&p, 1, deadline::remainingMs(until));
  if (ready < 0) return errno == EINTR ? ReadStatus::Ok : ReadStatus::Error;
  if (ready == 0) return ReadStatus::TimedOut;
  uint8_t chunk[65536];
  // Does not block even after poll() reported input, since discardPendingInput() on another thread
  // may have taken the bytes in between.
  const ssize_t got = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
  if (got == 0) return ReadStatus::Closed;
  if (got < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return ReadStatus::Ok;
    // An error that follows our own close() is reported as a plain end of the connection.
    return open_ ? ReadStatus::Error : ReadStatus::Closed;
  }
  // Locked only now, so that inputPending() and discardPendingInput() need not wait for poll().
  std::lock_guard lock(bufferMutex_);
  buffer_.insert(buffer_.end(), chunk, chunk + got);
  return ReadStatus::Ok;
}

LineResult Connection::readLine(int timeoutMs, size_t maxLength, Terminator terminator) {
  // Held until the line is complete, so two readers cannot each get part of one message. The
  // deadline starts once this lock is taken.
  std::lock_guard reader(readMutex_);
  const int64_t until = deadline::after(timeoutMs);
  const uint8_t last = '\n';
  // Bytes before this index were searched in an earlier round and are not searched again.
  size_t scanned = 0;
  for (;;) {
    {
      std::lock_guard lock(bufferMutex_);
      if (scanned > buffer_.size()) scanned = 0;  // input was discarded meanwhile
      for (size_t i = scanned; i < buffer_.size(); ++i) {
        if (buffer_[i] != last) continue;
        const bool crBefore = i > 0 && buffer_[i - 1] == '\r';
        if (terminator == Terminator::CrLf && !crBefore) continue;
        // For "ab\r\n" the LF is at 3 and the length is 2; the erase below removes all four bytes.
        // The CR is dropped with either terminator setting.
        const size_t length = crBefore ? i - 1 : i;
        // Nothing is removed from the buffer for a line that is too long, so the next read meets
        // the same bytes unless discardPendingInput() clears them.
        if (length > maxLength) return {ReadStatus::TooLong, {}};
        LineResult result{ReadStatus::Ok, std::string(buffer_.begin(), buffer_.begin() + length)};
        buffer_.erase(buffer_.begin(), buffer_.begin() + i + 1);
        return result;
      }
      // Without a terminator yet, maxLength + 2 bytes already make the line
      // too long (the last byte may be the CR of the terminator).
      if (buffer_.size() > maxLength && buffer_.size() - maxLength >= 2)
        return {ReadStatus::TooLong, {}};
      // A CR that ends this round is still found when its LF comes in the next, because crBefore
      // looks back into the buffer.
      scanned = buffer_.size();
    }
    const ReadStatus status = receiveSome(until);
    if (status != ReadStatus::Ok) return {status, {}};
  }
}

// Reads one frame: a four-byte length, highest byte first, then that many bytes. After a timeout a
// partial frame stays in the buffer, and a later call continues with it.
StreamResult Connection::readStream(int timeoutMs, size_t maxSize) {
  std::lock_guard reader(readMutex_);
  const int64_t until = deadline::after(timeoutMs);
  for (;;) {
    {
      std::lock_guard lock(bufferMutex_);
      if (buffer_.size() >= 4) {
        // The bytes 00 00 01 02 give 258. Each byte is widened to unsigned before the shift, as a
        // shift by 24 could overflow a signed int.
        const uint32_t count = (uint32_t{buffer_[0]} << 24) | (uint32_t{buffer_[1]} << 16) |
                               (uint32_t{buffer_[2]} << 8) | uint32_t{buffer_[3]};
        // Checked as soon as the length is known, so a huge count is refused before its body is
        // waited for and stored.
        if (count > maxSize) return {ReadStatus::TooLong, {}};
        if (buffer_.size() >= 4 + size_t{count}) {
          StreamResult result{ReadStatus::Ok, std::vector<uint8_t>(buffer_.begin() + 4,
                                                                   buffer_.begin() + 4 + count)};
          // Bytes behind the frame already belong to the next message and stay.
          buffer_.erase(buffer_.begin(), buffer_.begin() + 4 + count);
          return result;
        }
      }
    }
    const ReadStatus status = receiveSome(until);
    if (status != ReadStatus::Ok) return {status, {}};
  }
}

// Leaves the byte in the buffer, so the next readLine() or readStream() still begins with it. byte
// is set only when the result is Ok.
ReadStatus Connection::peekByte(int timeoutMs, uint8_t& byte) {
  std::lock_guard reader(readMutex_);
  const int64_t until = deadline::after(timeoutMs);
  for (;;) {
    {
      std::lock_guard lock(bufferMutex_);
      if (!buffer_.empty()) {
        byte = buffer_.front();
        return ReadStatus::Ok;
      }
    }
    const ReadStatus status = receiveSome(until);
    if (status != ReadStatus::Ok) return status;
  }
}

// Sends everything or returns false. After false a part may already be on its way, so the peer can
// be left in the middle of a message.
bool Connection::sendAll(const uint8_t* data, size_t size) {
  std::lock_guard writer(writeMutex_);
  // One deadline covers the whole message; a peer that takes a few bytes at a time does not extend
  // it.
  const int64_t until = deadline::after(kWriteTimeoutMs);
  while (size > 0) {
    if (!open_) return false;
    // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that would end the
    // program. MSG_DONTWAIT is needed because the socket itself is blocking, and a full send
    // buffer would hold the call past the deadline.
    const ssize_t sent = ::send(fd_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      data += sent;
      size -= static_cast<size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    pollfd p{fd_, POLLOUT, 0};
    const int ready = ::poll(&p, 1, deadline::remainingMs(until));
    if (ready == 0) return false;  // the peer takes nothing
    if (ready < 0 && errno != EINTR) return false;
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
  }
  return true;
}

bool Connection::writeRaw(std::span<const uint8_t> bytes) {
  return sendAll(bytes.data(), bytes.size());
}

bool Connection::writeRaw(std::string_view bytes) {
  return sendAll(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The text must hold no line break of its own, or the peer reads it as several lines.
bool Connection::writeLine(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text);
  line.append("\r\n");
  return writeRaw(std::string_view(line));
}

bool Connection::writeStream(std::span<const uint8_t> bytes) {
  if (bytes.size() > 0xFFFFFFFFu) return false;
  const auto count = static_cast<uint32_t>(bytes.size());
  // Length and body go out in one sendAll() call, under one hold of writeMutex_; sent separately,
  // another thread's message could come between them.
  std::vector<uint8_t> frame;
  frame.reserve(4 + bytes.size());
  frame.push_back(static_cast<uint8_t>(count >> 24));
  frame.push_back(static_cast<uint8_t>(count >> 16));
  frame.push_back(static_cast<uint8_t>(count >> 8));
  frame.push_back(static_cast<uint8_t>(count));
  frame.insert(frame.end(), bytes.begin(), bytes.end());
  return writeRaw(std::span<const uint8_t>(frame));
}

// Looks in the buffer first, then peeks at the socket without taking the byte. Does not take
// readMutex_, so it need not wait for a reader blocked in poll(). A connection the peer has ended,
// with nothing left to read, gives false.
bool Connection::inputPending() {
  std::lock_guard lock(bufferMutex_);
  if (!buffer_.empty()) return true;
  uint8_t byte;
  return ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

// Drops what was buffered and what the kernel holds at this moment; bytes that arrive later are
// kept.
void Connection::discardPendingInput() {
  std::lock_guard lock(bufferMutex_);
  buffer_.clear();
  uint8_t chunk[4096];
  while (::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT) > 0) {
  }
}

// ---------------------------------------------------------------------------

struct Server::Client {
  ConnectionPtr connection;
  std::thread thread;
  // Set as the last step of the client's thread, so a join after it has next to nothing to wait
  // for.
  std::atomic<bool> done{false};
};

// The threads must be joined before the members go: destroying a joinable std::thread ends the
// program.
Server::~Server() { stop(); }

bool Server::start(const ServerOptions& options, Handler handler, std::string* error) {
  std::lock_guard lock(mutex_);
  if (active_) {
    setError(error, "the server is already active");
    return false;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    setError(error, errnoText("socket"));
    return false;
  }
  // Lets the port be bound again while connections of an earlier run are still in TIME_WAIT.
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr = loopbackAddress(options.port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
    const std::string where = "127.0.0.1, " + std::to_string(options.port) + ". port";
    setError(error, errno == EADDRINUSE ? where + ": egy másik program használja ezt a portot"
                                        : errnoText(where));
    ::close(fd);
    return false;
  }
  // With port 0 in the options the kernel picks a free port; this reads back which one, for
  // port().
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    setError(error, errnoText("eventfd"));
    ::close(fd);
    return false;
  }
  // All of this must be set before the thread starts, because acceptLoop() reads the two
  // descriptors without the lock.
  options_ = options;
  handler_ = std::move(handler);
  listenFd_ = fd;
  wakeFd_ = wake;
  port_ = ntohs(addr.sin_port);
  refused_ = 0;
  busy_ = 0;
  active_ = true;
  acceptThread_ = std::thread([this] { acceptLoop(); });
  return true;
}

// The caller holds mutex_. Joining under it cannot deadlock, since a thread that has set done
// takes no more locks.
void Server::reapFinished() {
  for (auto it = clients_.begin(); it != clients_.end();) {
    if ((*it)->done) {
      (*it)->thread.join();
      it = clients_.erase(it);
    } else {
      ++it;
    }
  }
}

void Server::acceptLoop() {
  for (;;) {
    // Waits without a timeout on the listener and on the eventfd, through which stop() ends the
    // loop.
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    // Finished clients are removed before the count, so they do not use up maxConnections.
    reapFinished();
    const bool full = clients_.size() >= options_.maxConnections;
    // The limit is tested first, which spares a refused client the reading of the socket tables.
    // The client's own socket must still be open for its owner to be known, hence true.
    if (full || (options_.sameUserOnly && !peerIsSameUser(fd, true))) {
      ::close(fd);
      ++refused_;
      // busy_ counts a part of refused_: a client turned away by a full server raises both.
      if (full) ++busy_;
      continue;
    }
    auto client = std::make_shared<Client>();
    client->connection = std::make_shared<Connection>(fd);
    // A plain pointer is enough: the Client stays in clients_, or in stop()'s own list, until this
    // thread was joined.
    Client* raw = client.get();
    client->thread = std::thread([this, raw] {
      try {
        handler_(raw->connection);
      } catch (...) {
        // A handler's failure ends its connection only.
      }
      // Shuts the socket down even if the handler stored the ConnectionPtr somewhere, so the peer
      // sees the end now.
      raw->connection->close();
      raw->done = true;
    });
    clients_.push_back(std::move(client));
  }
}

// Returns once the accept thread and all client threads have ended; a call on an inactive server
// does nothing. A handler must not call it on its active server, as it would join its own thread.
void Server::stop() {
  {
    std::lock_guard lock(mutex_);
    if (!active_) return;
    active_ = false;
    const uint64_t one = 1;
    if (::write(wakeFd_, &one, sizeof one) < 0) {
      // The accept loop is woken by the listener's shutdown below as well.
    }
    ::shutdown(listenFd_, SHUT_RDWR);
  }
  // Joined without the lock, which acceptLoop() takes for each new client. After this no client
  // can be added, so the swap below gets them all.
  if (acceptThread_.joinable()) acceptThread_.join();
  std::vector<std::shared_ptr<Client>> clients;
  {
    std::lock_guard lock(mutex_);
    clients.swap(clients_);
  }
  // All connections are closed before the first join, so the handlers wind down side by side. The
  // joins run without mutex_, because a handler may be inside a call such as connectionCount()
  // that needs it.
  for (auto& client : clients) client->connection->close();
  for (auto& client : clients) client->thread.join();
  std::lock_guard lock(mutex_);
  ::close(listenFd_);
  ::close(wakeFd_);
  listenFd_ = wakeFd_ = -1;
  // Cleared last: the client threads call handler_ without the lock, and by now they have ended.
  handler_ = nullptr;
}

bool Server::active() const {
  std::lock_guard lock(mutex_);
  return active_;
}

uint16_t Server::port() const {
  std::lock_guard lock(mutex_);
  return port_;
}

// Skips clients that are done but still listed; they stay there until the next accepted connection
// or stop().
size_t Server::connectionCount() const {
  std::lock_guard lock(mutex_);
  size_t running = 0;
  for (const auto& client : clients_) running += client->done ? 0 : 1;
  return running;
}

// Keeps its value after stop(); the next start() sets it to 0.
size_t Server::refusedCount() const {
  std::lock_guard lock(mutex_);
  return refused_;
}

size_t Server::busyCount() const {
  std::lock_guard lock(mutex_);
  return busy_;
}

// ---------------------------------------------------------------------------

ConnectionPtr connectLoopback(uint16_t port, int timeoutMs, std::string* error, bool sameUserOnly) {
  // Non-blocking for the connect alone, so that poll() can limit the wait. The flag is removed
  // before the Connection is made.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    setError(error, errnoText("socket"));
    return nullptr;
  }
  sockaddr_in addr = loopbackAddress(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS) {
      setError(error, errnoText("connect"));
      ::close(fd);
      return nullptr;
    }
    pollfd p{fd, POLLOUT, 0};
    int ready;
    do {
      ready = ::poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    int failure = 0;
    socklen_t len = sizeof failure;
    if (ready <= 0) {
      setError(error, "connect: timed out");
      ::close(fd);
      return nullptr;
    }
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &len);
    // poll() reports a failed connect as ready too, so SO_ERROR must tell the outcome. It goes
    // into errno because errnoText() reads it there.
    if (failure != 0) {
      errno = failure;
      setError(error, errnoText("connect"));
      ::close(fd);
      return nullptr;
    }
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Passes false because the server may not have accepted yet: its end then shows no inode, and
  // true would skip the row.
  if (sameUserOnly && !peerIsSameUser(fd, false)) {
    // Our own server that closed the connection at once serves its one
    // client already; only a listener of another user is a stranger.
    setError(error, listenerIsOurs(port)
                        ? "the debugger on 127.0.0.1 port " + std::to_string(port) +
                              " is busy: another client of this user holds its connection"
                        : "the listening socket belongs to another user");
    ::close(fd);
    return nullptr;
  }
  // From here the Connection owns the descriptor and closes it when the last pointer to it goes.
  return std::make_shared<Connection>(fd);
}

}  // namespace base::net

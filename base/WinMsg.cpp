/*
 * Delivers numbered messages between programs of one user, each over a short-lived Unix-domain
 * connection that carries one fixed frame. The socket's file name holds the owner's process id,
 * window number and class, so a sender finds its target by listing one shared folder. On the
 * receiving side one epoll descriptor gathers the listening sockets, half-read connections and an
 * eventfd for local posts; the pump takes events from it and runs the window procedures. mutex_
 * guards the window, client, post and dispatch records, and is released before a procedure runs,
 * so procedures may send, register or pump again.
 */
#include "base/WinMsg.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/Deadline.h"
#include "base/Files.h"
#include "base/SystemError.h"

namespace base::winmsg {

namespace {

constexpr size_t MaxClassName = 64;
// Counts only connections whose frame is still incomplete; a connection leaves clients_ before its
// procedure runs, so long-running procedures do not use up this limit.
constexpr size_t MaxPendingClients = 64;
// A connection that has not sent its whole frame for this long may be
// dropped to make room for others.
constexpr int64_t StalledClientMs = 1000;
// One pump call dispatches at most this many events, so a flood cannot
// starve the program's own event loop.
constexpr int MaxEventsPerPump = 256;

// Excluding '-' and '/' matters: the class is the last part of a socket file name, where '-'
// separates the fields and '/' would lead into another folder.
bool validClassName(const std::string& name) {
  if (name.empty() || name.size() > MaxClassName) return false;
  for (char c : name) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// The pid goes through uint32_t first so that widening cannot spread a sign bit. Pid 1234 and
// number 7 give 1234 * 2^32 + 7 = 5299989643271, from which handlePid gets 1234 back by the shift.
Handle makeHandle(pid_t pid, uint32_t number) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(pid)) << 32) | number;
}

pid_t handlePid(Handle h) { return static_cast<pid_t>(h >> 32); }

// Socket names: "w-<pid>-<number>-<class>".
std::string socketName(Handle h, const std::string& className) {
  return "w-" + std::to_string(handlePid(h)) + "-" + std::to_string(h & 0xFFFFFFFFu) + "-" +
         className;
}

// One window socket as described by its file name alone; the owner may already have ended, so
// callers check or try to connect before relying on it.
struct Entry {
  Handle handle = 0;
  std::string className;
  std::string path;
};

// Accepts plain decimal digits up to limit. Ten digits are at most 9999999999, which fits in 64
// bits, so the sum cannot overflow before the final comparison. value may have been changed even
// when the result is false.
bool parseNumber(const std::string& text, uint64_t limit, uint64_t& value) {
  if (text.empty() || text.size() > 10) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value <= limit;
}

// The inverse of socketName. For "w-1234-7-TVCWindow" the dashes are found at 6 and 8, giving pid
// 1234, number 7 and the rest as the class. A further dash lands in the class part and is rejected
// there. Other files in the folder simply fail to parse.
bool parseSocketName(const std::string& name, Entry& entry) {
  if (!name.starts_with("w-")) return false;
  const size_t dash1 = name.find('-', 2);
  if (dash1 == std::string::npos) return false;
  const size_t dash2 = name.find('-', dash1 + 1);
  if (dash2 == std::string::npos) return false;
  uint64_t pid, number;
  if (!parseNumber(name.substr(2, dash1 - 2), 0x7FFFFFFF, pid) ||
      !parseNumber(name.substr(dash1 + 1, dash2 - dash1 - 1), 0xFFFFFFFF, number) || pid == 0 ||
      number == 0)
    return false;
  entry.className = name.substr(dash2 + 1);
  if (!validClassName(entry.className)) return false;
  entry.handle = makeHandle(static_cast<pid_t>(pid), static_cast<uint32_t>(number));
  return true;
}

// A folder that cannot be opened gives an empty list, which callers treat the same as a folder
// without windows.
std::vector<Entry> listEntries(const std::string& folder) {
  std::vector<Entry> entries;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return entries;
  while (const dirent* d = ::readdir(dir)) {
    Entry entry;
    if (!parseSocketName(d->d_name, entry)) continue;
    entry.path = folder + "/" + d->d_name;
    entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  return entries;
}

// Signal 0 delivers nothing and only tests whether the process exists. EPERM also means it exists,
// but may not be signalled by us.
bool processAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

bool fillAddress(const std::string& path, sockaddr_un& addr) {
  addr = {};
  addr.sun_family = AF_UNIX;
  // The path needs room for its terminating zero, so a length equal to the array size is already
  // too long; cutting it short would name a different socket.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// The user id of the process at the other end of a Unix-domain socket.
bool peerIsSameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::geteuid();
}

// Writes all of data within the until on a non-blocking socket.
bool writeAll(int fd, const void* data, size_t size, int64_t until) {
  auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error; without it SIGPIPE would by
    // default end the whole program.
    const ssize_t sent = ::send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      bytes += sent;
      size -= static_cast<size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    // The socket buffer is full: wait until the peer has read something, but only for what remains
    // of the shared time limit.
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, deadline::remainingMs(until)) <= 0) return false;
  }
  return true;
}

// Why a connection attempt ended; statusOf turns it into the public status.
enum class Connect { Ok, NoWindow, Refused, TimedOut, Error };

// Connects to a window's socket and checks that its owner is our user.
Connect connectTo(const std::string& path, int64_t until, int& fd) {
  sockaddr_un addr;
  if (!fillAddress(path, addr)) return Connect::NoWindow;
  fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Connect::Error;
  for (;;) {
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) break;
    const int e = errno;
    if (e == EINTR) continue;
    // On a non-blocking Unix-domain socket a full backlog shows up as EAGAIN at once, and poll
    // cannot wait for room in it, hence the short sleep and the new attempt.
    if (e == EAGAIN && deadline::remainingMs(until) != 0) {
      // The window's backlog is full: its owner is busy, try again shortly.
      ::poll(nullptr, 0, 10);
      continue;
    }
    ::close(fd);
    fd = -1;
    if (e == EACCES || e == EPERM) return Connect::Refused;
    if (e == EAGAIN) return Connect::TimedOut;
    // ECONNREFUSED here means a socket file with nobody listening, typically left by an ended
    // program, so to the caller it is the same as a missing file.
    if (e == ECONNREFUSED || e == ENOENT || e == ENOTDIR) return Connect::NoWindow;
    return Connect::Error;
  }
  if (!peerIsSameUser(fd)) {
    ::close(fd);
    fd = -1;
    return Connect::Refused;
  }
  return Connect::Ok;
}

SendStatus statusOf(Connect c) {
  switch (c) {
    case Connect::Ok:
      return SendStatus::Ok;
    case Connect::NoWindow:
      return SendStatus::NoWindow;
    case Connect::Refused:
      return SendStatus::Refused;
    case Connect::TimedOut:
      return SendStatus::TimedOut;
    case Connect::Error:
      break;
  }
  return SendStatus::Error;
}

}  // namespace

// Held by shared_ptr, so a caller that looked the window up can go on using the object after
// unregisterWindow has taken it out of the map.
struct WindowSystem::Window {
  Handle handle = 0;
  std::string className;
  std::string path;
  int listenFd = -1;
  WindowProc proc;
};

// A connection whose frame is still arriving. bytes collects the parts until they make up one
// WireFrame; acceptedMs decides which connection gives way when too many are waiting.
struct WindowSystem::Pending {
  Handle window = 0;  // the window whose socket it came through
  int64_t acceptedMs = 0;
  std::vector<uint8_t> bytes;
};

namespace {

// A real folder (not a link) of this user that nobody else can enter.
bool isPrivateFolder(const std::string& dir, uid_t uid) {
  struct stat st {};
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
         (st.st_mode & 077) == 0;
}

// The file in the user's own configuration folder that names the fallback
// folder, so that both programs find the same one; empty when that folder is
// not the user's alone (no other user may point us elsewhere).
std::string fallbackNoteFile(uid_t uid) {
  const std::string config = files::configFolder();
  if (::mkdir(config.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st {};
  // Only write permission for others matters here, as the note is not secret: mode 0755 passes,
  // 0775 leaves 020 and is refused. stat follows links, so a linked configuration folder is
  // accepted.
  if (::stat(config.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid ||
      (st.st_mode & 022) != 0)
    return {};
  return config + "/tvc-winmsg-folder";
}

// The folder the note names, when it is still a private folder of ours.
std::string notedFolder(const std::string& note, uid_t uid) {
  const int fd = ::open(note.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  char text[256];
  struct stat st {};
  ssize_t n = -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == uid)
    n = ::read(fd, text, sizeof text);
  ::close(fd);
  // A completely filled buffer may hold a cut-off path, which could name another folder, so it
  // counts as unreadable. The longest accepted note is 255 bytes, line end included.
  if (n <= 0 || n == sizeof text) return {};
  std::string dir(text, static_cast<size_t>(n));
  while (!dir.empty() && dir.back() == '\n') dir.pop_back();
  if (dir.empty() || dir.front() != '/' || dir.find('\0') != std::string::npos) return {};
  return isPrivateFolder(dir, uid) ? dir : std::string();
}

// A fresh private folder with a random name, noted for the other program.
// When the other program noted one first, that one is used.
std::string makeFallbackFolder(uid_t uid, std::string* error) {
  const std::string note = fallbackNoteFile(uid);
  if (note.empty()) {
    if (error) *error = files::configFolder() + ": nem csak ennek a felhasználónak írható mappa";
    return {};
  }
  if (std::string dir = notedFolder(note, uid); !dir.empty()) return dir;
  std::string dir = "/tmp/tvc-winmsg-" + std::to_string(uid) + "-XXXXXX";
  // mkdtemp replaces the X characters inside dir itself, so from here on dir holds the real name.
  if (!::mkdtemp(dir.data())) {  // made with mode 0700
    if (error) *error = "/tmp: " + base::systemErrorText(errno);
    return {};
  }
  // The note appears whole or not at all: written beside it, then linked in
  // place, which fails when the other program was quicker.
  std::string temp = note + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  const std::string text = dir + "\n";
  const bool written =
      fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd >= 0) ::close(fd);
  bool noted = written && ::link(temp.c_str(), note.c_str()) == 0;
  // The link fails when a note already exists. If that note names a usable folder, the other
  // program won the race and its folder is taken; otherwise the note is stale and is overwritten
  // by the rename.
  if (written && !noted) {
    if (std::string theirs = notedFolder(note, uid); !theirs.empty()) {
      ::unlink(temp.c_str());
      ::rmdir(dir.c_str());
      return theirs;
    }
    noted = ::rename(temp.c_str(), note.c_str()) == 0;  // a stale note is replaced
  }
  // After a successful link the temporary name is a second name of the note and must go. After a
  // rename it no longer exists and this call changes nothing.
  if (fd >= 0) ::unlink(temp.c_str());
  if (!noted) {
    if (error) *error = note + ": a mappa neve nem jegyezhető fel";
    ::rmdir(dir.c_str());
    return {};
  }
  return dir;
}

}  // namespace

std::string WindowSystem::folder(std::string* error) {
  const uid_t uid = ::geteuid();
  std::string dir;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative path would depend on each program's working directory, and two programs could then
  // look in different folders, so only an absolute one is used.
  if (runtime && runtime[0] == '/') {
    dir = std::string(runtime) + "/tvc-winmsg";
  } else {
    dir = "/tmp/tvc-winmsg-" + std::to_string(uid);
  }
  const bool made = ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
  // Someone else may have made the folder first: use it only when it is a
  // real folder of ours that nobody else can enter.
  if (made && isPrivateFolder(dir, uid)) return dir;
  // Taken by another user (a folder planted in /tmp): a fresh folder of our
  // own instead, so that nobody can switch the window messages off.
  std::string why;
  std::string fallback = makeFallbackFolder(uid, &why);
  if (!fallback.empty()) return fallback;
  if (error)
    *error = dir + ": nem ennek a felhasználónak a saját mappája, és másik sem hozható létre (" +
             why + ")";
  return {};
}

WindowSystem::WindowSystem() {
  epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
  // Sits in the epoll set beside the sockets, so a local post also makes fd() readable and the
  // owner has just one descriptor to watch.
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = wakeFd_;
  ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &ev);
}

WindowSystem::~WindowSystem() {
  // The handles are copied first because unregisterWindow locks mutex_ itself and erases from
  // windows_; calling it inside the loop over the map would deadlock and invalidate the iteration.
  std::vector<Handle> handles;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [handle, window] : windows_) handles.push_back(handle);
  }
  for (Handle h : handles) unregisterWindow(h);
  for (const auto& [fd, pending] : clients_) ::close(fd);
  ::close(wakeFd_);
  ::close(epollFd_);
}

int WindowSystem::fd() const { return epollFd_; }

Handle WindowSystem::registerWindow(const std::string& className, WindowProc proc,
                                    std::string* error) {
  if (!validClassName(className)) {
    if (error) *error = "invalid window class name";
    return 0;
  }
  const std::string dir = folder(error);
  if (dir.empty()) return 0;
  auto window = std::make_shared<Window>();
  {
    std::lock_guard lock(mutex_);
    // Taken under the lock so that two threads registering at once get different numbers. Counting
    // starts at 1 because parseSocketName rejects number 0. A registration that fails later still
    // uses up its number.
    window->handle = makeHandle(::getpid(), nextNumber_++);
  }
  window->className = className;
  window->path = dir + "/" + socketName(window->handle, className);
  window->proc = std::move(proc);
  sockaddr_un addr;
  if (!fillAddress(window->path, addr)) {
    if (error) *error = window->path + ": path too long";
    return 0;
  }
  ::unlink(window->path.c_str());  // left by an ended process with our pid
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  // The mode is set between bind and listen: until listen succeeds, connection attempts are
  // refused, so nobody gets through while the file still has the mode the umask gave it.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::chmod(window->path.c_str(), 0600) != 0 || ::listen(fd, 32) != 0) {
    // The error text is made before close and unlink, which could overwrite errno.
    if (error) *error = window->path + ": " + base::systemErrorText(errno);
    if (fd >= 0) ::close(fd);
    ::unlink(window->path.c_str());
    return 0;
  }
  window->listenFd = fd;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = fd;
  ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
  std::lock_guard lock(mutex_);
  windows_[window->handle] = window;
  return window->handle;
}

// An unknown handle is ignored, so a second call does nothing. The window leaves the map first, so
// messages dispatched later find no window and return 0; a procedure already running continues on
// its own copy.
void WindowSystem::unregisterWindow(Handle handle) {
  std::shared_ptr<Window> window;
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(handle);
    if (it == windows_.end()) return;
    window = it->second;
    windows_.erase(it);
  }
  ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, window->listenFd, nullptr);
  ::close(window->listenFd);
  ::unlink(window->path.c_str());
}

std::shared_ptr<WindowSystem::Window> WindowSystem::ownWindow(Handle handle) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(handle);
  return it == windows_.end() ? nullptr : it->second;
}

bool WindowSystem::isOwnWindow(Handle handle) const { return ownWindow(handle) != nullptr; }

// The map is ordered by handle, so among several own windows of the class the lowest number wins.
// For other programs it goes by the socket file's modification time, and removes sockets of this
// class whose owner has ended along the way.
Handle WindowSystem::findWindow(const std::string& className) {
  {
    std::lock_guard lock(mutex_);
    for (const auto& [handle, window] : windows_)
      if (window->className == className) return handle;
  }
  const std::string dir = folder();
  if (dir.empty()) return 0;
  Handle best = 0;
  int64_t bestTime = -1;
  for (const Entry& entry : listEntries(dir)) {
    if (entry.className != className || handlePid(entry.handle) == ::getpid()) continue;
    if (!processAlive(handlePid(entry.handle))) {
      ::unlink(entry.path.c_str());  // its program has ended
      continue;
    }
    struct stat st {};
    if (::lstat(entry.path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    // Seconds and nanoseconds joined into one number, so windows made within the same second still
    // compare correctly: 5 s and 250 ns become 5000000250.
    const int64_t time = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    if (time > bestTime) {
      bestTime = time;
      best = entry.handle;
    }
  }
  return best;
}

LResult WindowSystem::callWindowProc(const WindowProc& proc, Handle window, uint32_t msg,
                                     WParam wParam, LParam lParam) {
  return proc ? proc(window, msg, wParam, lParam) : 0;
}

// The swap happens under the lock, while a call already in progress keeps the procedure it copied.
// So a procedure may replace itself, and the new one takes effect from the next message.
WindowProc WindowSystem::setWindowProc(Handle handle, WindowProc proc) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(handle);
  if (it == windows_.end()) return {};
  WindowProc previous = std::move(it->second->proc);
  it->second->proc = std::move(proc);
  return previous;
}

// Runs the window's current procedure on the calling thread and keeps an entry in dispatching_
// meanwhile, which messageFromOtherProcess and senderStoppedWaiting read. A window that is gone,
// or a procedure that throws, gives 0.
LResult WindowSystem::dispatch(Handle handle, uint32_t msg, WParam wParam, LParam lParam,
                               bool remote, int replyFd) {
  WindowProc proc;
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(handle);
    if (it == windows_.end()) return 0;
    proc = it->second->proc;  // a copy: the procedure may replace itself
    dispatching_.push_back({std::this_thread::get_id(), remote, replyFd});
  }
  LResult result = 0;
  try {
    result = callWindowProc(proc, handle, msg, wParam, lParam);
  } catch (...) {
    // A window procedure's failure must not reach the pump's caller.
  }
  std::lock_guard lock(mutex_);
  const auto self = std::this_thread::get_id();
  // Other threads may have added entries after ours, so the search goes backwards for this
  // thread's newest one; nested calls end before outer ones, so that is the entry pushed above.
  for (auto it = dispatching_.rbegin(); it != dispatching_.rend(); ++it) {
    if (it->thread == self) {
      // erase needs a forward iterator, and base() points one element past the reverse one, hence
      // std::next. With three entries and a match on the last, this erases index 2.
      dispatching_.erase(std::next(it).base());
      break;
    }
  }
  return result;
}

bool WindowSystem::messageFromOtherProcess() const {
  std::lock_guard lock(mutex_);
  const auto self = std::this_thread::get_id();
  // The innermost call decides: while a procedure handling a remote message sends to a window of
  // its own program, the nested procedure sees false, and the outer one sees true again
  // afterwards.
  for (auto it = dispatching_.rbegin(); it != dispatching_.rend(); ++it)
    if (it->thread == self) return it->remote;
  return false;
}

bool WindowSystem::senderStoppedWaiting() const {
  int replyFd = -1;
  {
    std::lock_guard lock(mutex_);
    const auto self = std::this_thread::get_id();
    for (auto it = dispatching_.rbegin(); it != dispatching_.rend(); ++it) {
      if (it->thread == self) {
        replyFd = it->replyFd;
        break;
      }
    }
  }
  // Posts and local messages have no connection to reply on, so there is no waiting sender to
  // lose.
  if (replyFd < 0) return false;
  // A sender that stops waiting closes its end: the connection reads as
  // hung up once the frame has been read.
  pollfd p{replyFd, POLLRDHUP, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

namespace {

// The socket path of a window of another process; empty when none.
std::string pathOf(Handle handle) {
  const std::string dir = WindowSystem::folder();
  if (dir.empty()) return {};
  for (const Entry& entry : listEntries(dir))
    if (entry.handle == handle) return entry.path;
  return {};
}

}  // namespace

SendResult WindowSystem::sendMessage(Handle handle, uint32_t msg, WParam wParam, LParam lParam,
                                     int timeoutMs) {
  return sendMessage(handle, msg, wParam, lParam, timeoutMs, nullptr);
}

SendResult WindowSystem::sendMessage(Handle handle, uint32_t msg, WParam wParam, LParam lParam,
                                     int timeoutMs, const std::function<int()>& waitMore) {
  if (handle == 0) return {SendStatus::NoWindow, 0};
  // Local sends call the procedure directly, so timeoutMs and waitMore play no part: the call
  // lasts as long as the procedure does.
  if (handlePid(handle) == ::getpid()) {
    if (!isOwnWindow(handle)) return {SendStatus::NoWindow, 0};
    return {SendStatus::Ok, dispatch(handle, msg, wParam, lParam, false)};
  }
  const std::string path = pathOf(handle);
  if (path.empty()) return {SendStatus::NoWindow, 0};
  // One time limit covers connecting, writing the frame and waiting for the reply; only waitMore
  // can move it, and only in the last of these.
  int64_t until = deadline::after(timeoutMs);
  int fd = -1;
  const Connect c = connectTo(path, until, fd);
  if (c != Connect::Ok) return {statusOf(c), 0};
  WireFrame frame;
  frame.kind = WireFrame::KindSend;
  frame.window = handle;
  frame.msg = msg;
  frame.wParam = wParam;
  frame.lParam = lParam;
  SendResult result{SendStatus::Error, 0};
  if (writeAll(fd, &frame, sizeof frame, until)) {
    int64_t reply = 0;
    size_t got = 0;
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, deadline::remainingMs(until));
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) {
        if (const int more = waitMore ? waitMore() : 0; more > 0) {
          // The extension counts from now: a return of 500 gives half a second more, after which
          // waitMore is asked again. An empty waitMore counts as 0.
          until = deadline::after(more);
          continue;
        }
        result.status = SendStatus::TimedOut;
        break;
      }
      if (ready < 0) break;
      // The reply may arrive in pieces. After 3 bytes the next read asks for the remaining 5 and
      // places them behind the first ones.
      const ssize_t n =
          ::recv(fd, reinterpret_cast<uint8_t*>(&reply) + got, sizeof reply - got, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      // The status stays Error. The receiver closes without replying when it rejects the frame,
      // for instance because the window was unregistered in the meantime.
      if (n <= 0) break;  // closed without a reply
      got += static_cast<size_t>(n);
      if (got == sizeof reply) {
        result = {SendStatus::Ok, reply};
        break;
      }
    }
  }
  ::close(fd);
  return result;
}

bool WindowSystem::postMessage(Handle handle, uint32_t msg, WParam wParam, LParam lParam) {
  if (handle == 0) return false;
  if (handlePid(handle) == ::getpid()) {
    if (!isOwnWindow(handle)) return false;
    {
      std::lock_guard lock(mutex_);
      posted_.push_back({handle, msg, wParam, lParam});
    }
    const uint64_t one = 1;
    // EAGAIN means the eventfd's counter is at its maximum, so it is readable already and the pump
    // will be woken anyway.
    return ::write(wakeFd_, &one, sizeof one) == sizeof one || errno == EAGAIN;
  }
  const std::string path = pathOf(handle);
  if (path.empty()) return false;
  const int64_t until = deadline::nowMs() + 2000;
  int fd = -1;
  if (connectTo(path, until, fd) != Connect::Ok) return false;
  WireFrame frame;
  frame.kind = WireFrame::KindPost;
  frame.window = handle;
  frame.msg = msg;
  frame.wParam = wParam;
  frame.lParam = lParam;
  // True means the frame was handed to the connection, not that the window's procedure has run or
  // accepted it.
  const bool ok = writeAll(fd, &frame, sizeof frame, until);
  ::close(fd);
  return ok;
}

// Takes waiting connections until accept4 has none left. Those left in the queue at the limit keep
// the listening socket readable, so a later round of the pump comes back to them.
void WindowSystem::acceptFrom(int listenFd, Handle window) {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (clients_.size() >= MaxPendingClients) {
        // Too many half-sent messages. One that has hung for a while makes
        // room; else the newer ones wait in the listen queue until the pump
        // has read the frames that are on their way.
        auto oldest = std::min_element(clients_.begin(), clients_.end(), [](auto& a, auto& b) {
          return a.second->acceptedMs < b.second->acceptedMs;
        });
        // With 64 connections waiting, an oldest one accepted 1500 ms ago is dropped for the
        // newcomer; at 400 ms nothing is dropped and accepting stops for now.
        if (deadline::nowMs() - oldest->second->acceptedMs < StalledClientMs) return;
        ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, oldest->first, nullptr);
        ::close(oldest->first);
        clients_.erase(oldest);
        noteDropped("a message that stalled half-sent");
      }
    }
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    if (!peerIsSameUser(fd)) {
      ::close(fd);
      continue;
    }
    std::lock_guard lock(mutex_);
    auto pending = std::make_shared<Pending>();
    pending->window = window;
    pending->acceptedMs = deadline::nowMs();
    clients_[fd] = pending;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
  }
}

// Locks mutex_ itself, so it must be called without the lock held.
void WindowSystem::closeClient(int fd) {
  {
    std::lock_guard lock(mutex_);
    clients_.erase(fd);
  }
  ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
  ::close(fd);
}

// Makes one read for one connection, and returns true only when a complete, valid frame was
// dispatched. An incomplete frame stays in clients_ for the next event.
bool WindowSystem::serviceClient(int fd) {
  std::shared_ptr<Pending> pending;
  {
    std::lock_guard lock(mutex_);
    auto it = clients_.find(fd);
    if (it == clients_.end()) return false;
    pending = it->second;
  }
  uint8_t chunk[sizeof(WireFrame)];
  // Never asks for more than the frame still lacks: with 16 of 40 bytes present it is 24. It
  // cannot reach 0, since a completed frame takes its connection out of clients_.
  const size_t want = sizeof(WireFrame) - pending->bytes.size();
  const ssize_t n = ::recv(fd, chunk, want, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
  if (n <= 0) {
    // A peer that connects and leaves without sending a byte has lost no message, so only a
    // started frame counts as dropped.
    const bool partial = !pending->bytes.empty();
    closeClient(fd);
    if (partial) {
      std::lock_guard lock(mutex_);
      noteDropped("the sender left in the middle of a message");
    }
    return false;
  }
  pending->bytes.insert(pending->bytes.end(), chunk, chunk + n);
  if (pending->bytes.size() < sizeof(WireFrame)) return false;
  WireFrame frame;
  std::memcpy(&frame, pending->bytes.data(), sizeof frame);
  // The frame is complete: the connection leaves the pump before the
  // procedure runs, so a nested pump does not see it again.
  {
    std::lock_guard lock(mutex_);
    clients_.erase(fd);
  }
  ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
  // The frame must name the window whose socket it came through, so one window's socket cannot be
  // used to reach another. The window is looked up again because it may have been unregistered
  // while the bytes were arriving.
  const bool valid = frame.magic == WireFrame::Magic && frame.window == pending->window &&
                     (frame.kind == WireFrame::KindSend || frame.kind == WireFrame::KindPost) &&
                     isOwnWindow(frame.window);
  if (!valid) {
    ::close(fd);
    std::lock_guard lock(mutex_);
    noteDropped("a malformed message");
    return false;
  }
  // The descriptor stays open during the call, which lets senderStoppedWaiting poll it; it is
  // closed only after the reply has been written.
  const LResult reply = dispatch(frame.window, frame.msg, frame.wParam, frame.lParam, true,
                                 frame.kind == WireFrame::KindSend ? fd : -1);
  if (frame.kind == WireFrame::KindSend)
    writeAll(fd, &reply, sizeof reply, deadline::nowMs() + 1000);
  ::close(fd);
  return true;
}

void WindowSystem::noteDropped(const char* why) {
  ++dropped_;
  // Told on the error stream, at most once a second, so that a flood of
  // messages does not become a flood of lines.
  const int64_t now = deadline::nowMs();
  // The first drop is told whatever the clock says. Drops at 0, 300 and 1200 ms print two lines,
  // with the counts 1 and 3, so the silent one still shows in the total.
  if (dropped_ > 1 && now - lastDropNoteMs_ < 1000) return;
  lastDropNoteMs_ = now;
  std::fprintf(stderr, "Window messages: %zu dropped so far (last: %s)\n", dropped_, why);
}

size_t WindowSystem::droppedCount() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

// Each round handles one local post or one epoll event, and all of them count towards the limit.
// With 300 posts queued, one call takes 256 and leaves the eventfd unread, so fd() stays readable
// and the next call takes the other 44.
size_t WindowSystem::dispatchPending() {
  size_t ran = 0;
  for (int round = 0; round < MaxEventsPerPump; ++round) {
    // Own posts first, one at a time, so a procedure may pump again.
    std::optional<Queued> queued;
    {
      std::lock_guard lock(mutex_);
      if (!posted_.empty()) {
        queued = posted_.front();
        posted_.pop_front();
      }
    }
    if (queued) {
      dispatch(queued->window, queued->msg, queued->wParam, queued->lParam, false);
      ++ran;
      continue;
    }
    epoll_event ev{};
    // Only one event is fetched at a time, because a procedure may close descriptors or pump
    // again, and further events of a batch could then refer to connections already gone. The zero
    // time-out keeps the pump from blocking.
    if (::epoll_wait(epollFd_, &ev, 1, 0) <= 0) break;
    const int fd = ev.data.fd;
    if (fd == wakeFd_) {
      uint64_t count;
      // Reading resets the eventfd's counter, so many posts need just one wake-up; the next round
      // looks at posted_ again.
      while (::read(wakeFd_, &count, sizeof count) > 0) {
      }
      continue;
    }
    Handle listener = 0;
    {
      std::lock_guard lock(mutex_);
      for (const auto& [handle, window] : windows_)
        if (window->listenFd == fd) listener = handle;
    }
    if (listener) {
      acceptFrom(fd, listener);
    } else if (serviceClient(fd)) {
      ++ran;
    }
  }
  return ran;
}

bool WindowSystem::waitMessage(int timeoutMs) {
  const int64_t until = deadline::after(timeoutMs);
  for (;;) {
    // Looks before waiting, since messages may already be there. It also runs after each wake-up,
    // because accepting a connection or reading half a frame makes the descriptor readable without
    // running a procedure; the wait then goes on with the time left.
    if (dispatchPending() > 0) return true;
    const int left = deadline::remainingMs(until);
    if (left == 0) return false;
    pollfd p{epollFd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, left);
    if (ready == 0) return false;
    if (ready < 0 && errno != EINTR) return false;
  }
}

}  // namespace base::winmsg

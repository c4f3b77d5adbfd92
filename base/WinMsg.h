// Window messages between programs of one user: a program registers a
// window under a class name, others find it by that name and send it
// messages (waiting for the reply) or post them (not waiting).
//
// Each registered window is served through a Unix-domain socket in a
// per-user folder of mode 0700 ($XDG_RUNTIME_DIR/tvc-winmsg, else
// /tmp/tvc-winmsg-<uid>); a peer of another user id is refused on both ends
// (SO_PEERCRED). When that folder is not ours (another user made it first),
// a fresh folder with a random name is made in /tmp and its name noted in
// the file tvc-winmsg-folder of the user's configuration folder, where the
// other program finds it. One message is one connection: a fixed frame out, for a
// send a fixed reply back.
//
// The owner pumps its windows on its GUI thread: fd() becomes readable when
// something may wait (a QSocketNotifier watches it), dispatchPending() runs
// the window procedures of what has arrived. waitMessage() blocks for a
// while and dispatches; a program that is stopped inside a window procedure
// (the debug bridge while the target is stopped) uses it to stay reachable.
// Dispatching is re-entrant: a procedure may wait for and dispatch further
// messages.
//
// A message sent inside the process to one of its own windows runs the
// window procedure directly on the sender's thread; a post to an own window
// is queued and dispatched by the pump.
//
// Each window has a procedure chain: setWindowProc() puts a procedure in
// front and returns the previous one, which the new one calls for what it
// does not handle (callWindowProc) and which is put back to restore.
//
// Threads: sendMessage, postMessage and findWindow may be called from any
// thread; the pump runs on the owner's GUI thread.
//
// Known gaps: no message ordering between a send and earlier posts; a
// handle stays valid only while its program runs; a program blocked in a
// send to another program does not dispatch its own windows meanwhile, so a
// window procedure that answers such a send reaches the sender by posting.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace base::winmsg {

// 0 = no window. High 32 bits: the owner's process id; low 32 bits: its
// window number.
using Handle = uint64_t;
using WParam = uint64_t;
using LParam = int64_t;
using LResult = int64_t;
using WindowProc =
    std::function<LResult(Handle window, uint32_t msg, WParam wParam, LParam lParam)>;

// Answered by every window without doing anything: a send of it with a
// time-out tells whether the window's program still runs its messages.
constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t WM_APP = 0x8000;

// How long a send waits for the reply unless told otherwise.
constexpr int DefaultSendTimeoutMs = 30000;

enum class SendStatus {
  Ok,        // the window procedure ran; value is its reply
  NoWindow,  // no such window (or its program has ended)
  TimedOut,  // the peer did not reply in time
  Refused,   // the peer belongs to another user, or its socket is not ours
  Error,     // a transport error
};

struct SendResult {
  SendStatus status = SendStatus::Error;
  LResult value = 0;  // 0 unless Ok
  bool ok() const { return status == SendStatus::Ok; }
};

class WindowSystem {
 public:
  WindowSystem();
  ~WindowSystem();  // unregisters the windows
  WindowSystem(const WindowSystem&) = delete;
  WindowSystem& operator=(const WindowSystem&) = delete;

  // Registers a window of className (letters, digits and '_', at most 64)
  // with its window procedure. 0 (with a reason in error) when the folder
  // or the socket cannot be made.
  Handle registerWindow(const std::string& className, WindowProc proc,
                        std::string* error = nullptr);
  void unregisterWindow(Handle window);

  // A live window of className: one of this process first, else the most
  // recently registered of other processes. 0 when there is none.
  Handle findWindow(const std::string& className);
  // True when window is one of this process's registered windows.
  bool isOwnWindow(Handle window) const;

  // Sends and waits up to timeoutMs for the reply (from any thread).
  SendResult sendMessage(Handle window, uint32_t msg, WParam wParam, LParam lParam,
                         int timeoutMs = DefaultSendTimeoutMs);
  // The same; each time the wait has run out without the reply, waitMore
  // tells how many milliseconds more to wait (0: no more, TimedOut).
  SendResult sendMessage(Handle window, uint32_t msg, WParam wParam, LParam lParam, int timeoutMs,
                         const std::function<int()>& waitMore);
  // Queues the message for the window without waiting. False when the
  // window cannot be reached.
  bool postMessage(Handle window, uint32_t msg, WParam wParam, LParam lParam);

  // Installs proc in front of the window's procedure chain and returns the
  // procedure that was in front (empty when window is not ours).
  WindowProc setWindowProc(Handle window, WindowProc proc);
  // Calls a procedure taken from setWindowProc; 0 when it is empty.
  static LResult callWindowProc(const WindowProc& proc, Handle window, uint32_t msg, WParam wParam,
                                LParam lParam);

  // True while the calling thread runs a window procedure for a message
  // that came from another process (its lParam can be no pointer of ours).
  bool messageFromOtherProcess() const;
  // True while the calling thread runs a window procedure for a message
  // another process sent (not posted) and no longer waits for: its sender
  // gave up waiting or ended before the message was taken. A procedure
  // whose work only makes sense for a waiting sender leaves it undone.
  bool senderStoppedWaiting() const;

  // Readable while messages may wait for dispatchPending().
  int fd() const;
  // Dispatches every message that has arrived, without blocking. Returns
  // how many window procedures ran.
  size_t dispatchPending();
  // Waits up to timeoutMs (< 0: without limit) for a message and dispatches
  // what is pending. True when a window procedure ran.
  bool waitMessage(int timeoutMs);
  // Messages that arrived but were dropped unread: cut off by their sender,
  // malformed, or stalled half-sent for a second while many others waited.
  // A flood of whole messages is not dropped: what does not fit waits in the
  // socket's queue. Each drop is counted, and the count is written to the
  // error stream (at most once a second).
  size_t droppedCount() const;

  // The per-user folder of the window sockets (made when missing), or the
  // noted fallback folder when the usual one belongs to someone else; empty
  // (with the reason in error) when neither can be had safely.
  static std::string folder(std::string* error = nullptr);

 private:
  struct Window;
  struct Pending;
  struct Queued {
    Handle window;
    uint32_t msg;
    WParam wParam;
    LParam lParam;
  };
  std::shared_ptr<Window> ownWindow(Handle window) const;
  // replyFd: the connection a remote send's reply goes back on, else -1.
  LResult dispatch(Handle window, uint32_t msg, WParam wParam, LParam lParam, bool remote,
                   int replyFd = -1);
  void acceptFrom(int listenFd, Handle window);
  bool serviceClient(int fd);
  void closeClient(int fd);
  // Counts and tells a dropped message; called with mutex_ held.
  void noteDropped(const char* why);

  mutable std::mutex mutex_;
  int epollFd_ = -1;
  int wakeFd_ = -1;  // eventfd: own posts are queued
  uint32_t nextNumber_ = 1;
  std::map<Handle, std::shared_ptr<Window>> windows_;
  std::map<int, std::shared_ptr<Pending>> clients_;  // accepted, frame not complete yet
  std::deque<Queued> posted_;
  size_t dropped_ = 0;
  int64_t lastDropNoteMs_ = 0;
  // The messages being dispatched, innermost last: thread, origin and reply
  // connection. Kept in the instance, so a plug-in's copy of this code sees
  // the same.
  struct Dispatching {
    std::thread::id thread;
    bool remote;
    int replyFd;
  };
  std::vector<Dispatching> dispatching_;
};

// ---------------------------------------------------------------------------
// Host requests: what a plug-in inside the emulator asks of the emulator
// window (sent to its own window, so they pass through the procedure chain
// and reach the host's procedure). The host carries them out on its GUI
// thread; each replies 1 when done, 0 when it could not.

// Moves the window's frame to screen position x = (int32) wParam,
// y = (int32) lParam and makes it top-most.
constexpr uint32_t WM_HOST_PLACE_TOPMOST = WM_APP + 0x0101;
// wParam 1: top-most; 0: not top-most. lParam 0.
constexpr uint32_t WM_HOST_SET_TOPMOST = WM_APP + 0x0102;
// Brings the receiving window to the front and activates it (0, 0). Any
// program's registered window answers it, so the plug-in can post it to the
// window handle it was given (the workbench's).
constexpr uint32_t WM_HOST_ACTIVATE = WM_APP + 0x0103;
// The system beep (0, 0).
constexpr uint32_t WM_HOST_BEEP = WM_APP + 0x0104;
// Draws a picture stretched over the screen area above the status bar until
// WM_HOST_RELEASE_SCREEN; wParam 0, lParam a pointer to a HostPicture,
// valid during the call only. Inside one process only: from another
// process the host replies 0.
constexpr uint32_t WM_HOST_SHOW_PICTURE = WM_APP + 0x0105;
// Gives the screen area back to the emulator's own picture (0, 0).
constexpr uint32_t WM_HOST_RELEASE_SCREEN = WM_APP + 0x0106;
// Replies the width in pixels of the window including its frame (0, 0).
constexpr uint32_t WM_HOST_FRAME_WIDTH = WM_APP + 0x0107;

// Moves the window's frame to screen position x = (int32) wParam,
// y = (int32) lParam and brings it to the front, without keeping it above
// other windows (the dialogs of the program that asked open above it).
constexpr uint32_t WM_HOST_PLACE = WM_APP + 0x0108;
// wParam 1: a debug session begins: the machine runs whatever the pause and
// focus state; 0: it has ended: the machine goes on running until the user
// next activates the window or pauses it (0, 0 for lParam).
constexpr uint32_t WM_HOST_DEBUG_SESSION = WM_APP + 0x0109;
// Sent by a plug-in that holds the GUI thread (a stopped target): the host
// handles its waiting window-system events (paint, close, quit signals; no
// keyboard or mouse input) and replies 1, or 2 when the program is closing.
constexpr uint32_t WM_HOST_SERVE_WINDOW = WM_APP + 0x010A;
constexpr int64_t HostServeClosing = 2;
// Puts the window on top of the others without activating it (0, 0): the
// workbench, brought to the front at a stop, keeps the emulator in view.
constexpr uint32_t WM_HOST_RAISE = WM_APP + 0x010B;
// Replies 1 while the window shows a modal dialog (a file chooser, a message
// box), in which the machine stands still until it closes; else 0 (0, 0). A
// host that does not know it replies 0 as to any message it does not handle.
constexpr uint32_t WM_HOST_IN_DIALOG = WM_APP + 0x010C;

// A 24-bit picture: width * height pixels, each 3 bytes R, G, B, rows of
// stride bytes from the top.
struct HostPicture {
  const uint8_t* rgb = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

// The emulator executable exports its one WindowSystem through this
// function, so a plug-in it loads works on the same windows (and its window
// procedure really stands in front of the emulator's). A plug-in finds it
// with dlsym(RTLD_DEFAULT, HostWindowSystemSymbol).
extern "C" WindowSystem* tvcHostWindowSystem();
constexpr const char* HostWindowSystemSymbol = "tvcHostWindowSystem";
using HostWindowSystemFunc = WindowSystem* (*)();

// One message on a window's socket: this frame, then for a send the reply
// as one int64_t. Both ends run on the same machine, so native byte order.
struct WireFrame {
  static constexpr uint32_t Magic = 0x314D5754;  // "TWM1"
  static constexpr uint32_t KindSend = 1;
  static constexpr uint32_t KindPost = 2;
  uint32_t magic = Magic;
  uint32_t kind = KindSend;
  uint64_t window = 0;  // must be the window the socket serves
  uint32_t msg = 0;
  uint32_t reserved = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
};
static_assert(sizeof(WireFrame) == 40);

// The class name of the emulator's main window.
constexpr const char* EmulatorWindowClass = "TVCWindow";

}  // namespace base::winmsg

#include "base/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/falloc.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "base/SystemError.h"
#include "base/Text.h"

namespace base::files {

namespace {

// The whole file into a byte container (Bytes or std::string); nothing when
// it holds more than maxSize bytes.
template <typename Container>
std::optional<Container> readWhole(const std::string& path, uint64_t maxSize) {
  const std::optional<uint64_t> size = fileSize(path);  // only regular files have one
  if (!size || *size > maxSize) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // One read of the size the file has now; a file that grows meanwhile (or
  // a kernel file that reports no size) is read on to its end, within the
  // same bound.
  Container data(*size, 0);
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  data.resize(static_cast<size_t>(in.gcount()));
  if (in.bad()) return std::nullopt;
  char chunk[4096];
  while (in) {
    in.read(chunk, sizeof chunk);
    const auto got = static_cast<size_t>(in.gcount());
    if (got > maxSize - data.size()) return std::nullopt;
    data.insert(data.end(), chunk, chunk + got);
  }
  if (in.bad()) return std::nullopt;
  return data;
}

}  // namespace

std::optional<Bytes> readFile(const std::string& path, uint64_t maxSize) {
  return readWhole<Bytes>(path, maxSize);
}

std::optional<std::string> readText(const std::string& path, uint64_t maxSize) {
  return readWhole<std::string>(path, maxSize);
}

std::optional<Bytes> readFileRange(const std::string& path, uint64_t offset, size_t count) {
  const std::optional<uint64_t> size = fileSize(path);
  if (!size) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  if (offset >= *size) return Bytes{};
  in.seekg(static_cast<std::streamoff>(offset));
  Bytes data(static_cast<size_t>(std::min<uint64_t>(count, *size - offset)), 0);
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (in.bad()) return std::nullopt;
  data.resize(static_cast<size_t>(in.gcount()));
  return data;
}

bool isLargerThan(const std::string& path, uint64_t maxSize) {
  const std::optional<uint64_t> size = fileSize(path);
  return size && *size > maxSize;
}

std::optional<std::string> followWriteTarget(const std::string& path, std::string* error) {
  std::string target = path;
  char buf[4096];
  for (int hops = 0; hops < 40; ++hops) {  // the kernel's own limit on a chain of links
    struct stat link {};
    if (::lstat(target.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
      return target;  // not a link (or gone): this is the file to write
    const std::string folder = folderOf(target);
    struct stat dir {};
    const bool folderOwnsIt =
        ::stat(folder.empty() ? "." : folder.c_str(), &dir) == 0 && dir.st_uid == link.st_uid;
    if (link.st_uid != ::geteuid() && !folderOwnsIt) {
      if (error)
        *error = target + ": a szimbolikus hivatkozás egy másik felhasználóé, nem követhető";
      return std::nullopt;
    }
    const ssize_t n = ::readlink(target.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return target;
    const std::string to(buf, static_cast<size_t>(n));
    target = to.front() == '/' || folder.empty() ? to : folder + "/" + to;
  }
  return target;
}

std::string writeTarget(const std::string& path) { return followWriteTarget(path).value_or(path); }

bool isReadOnly(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  // No write bit at all is a file its owner marked read-only; root, for whom
  // access() grants everything, must not replace it either.
  if ((st.st_mode & 0222) == 0) return true;
  return ::access(path.c_str(), W_OK) != 0 && errno == EACCES;
}

bool folderIsReadOnly(const std::string& path) {
  const std::string folder = folderOf(path);
  const std::string at = folder.empty() ? std::string(".") : folder;
  struct stat st {};
  if (::stat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if ((st.st_mode & 0222) == 0) return true;
  return ::access(at.c_str(), W_OK) != 0 && errno == EACCES;
}

namespace {

// The longest file name the folder of `path` takes.
size_t longestName(const std::string& path) {
  const std::string folder = folderOf(path);
  const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
}

// The temporary file's name is the target's behind a dot and before 7 more
// characters: a name near the folder's limit is cut (at a character's start),
// so that every name the folder takes can be saved.
std::string temporaryStem(const std::string& target, size_t longest) {
  std::string name = fileNameOf(target);
  constexpr size_t kAdded = 8;  // "." before, ".XXXXXX" after
  if (name.size() + kAdded > longest) {
    size_t cut = longest - kAdded;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name;
}

// The temporary files being written, for the signal handler that removes
// them when the program is interrupted: each slot holds the folder, held
// open, and the name, so that nothing in the handler allocates.
struct TemporarySlot {
  std::atomic<int> state{0};  // 0 free, 1 being filled or emptied, 2 a live file
  int folderFd = -1;
  char name[NAME_MAX + 1] = {};
};
std::array<TemporarySlot, 64> temporarySlots;

int registerTemporary(int folderFd, const std::string& name) {
  if (folderFd < 0 || name.size() > NAME_MAX) return -1;
  for (size_t i = 0; i < temporarySlots.size(); ++i) {
    int expected = 0;
    TemporarySlot& slot = temporarySlots[i];
    if (!slot.state.compare_exchange_strong(expected, 1)) continue;
    slot.folderFd = folderFd;
    std::memcpy(slot.name, name.c_str(), name.size() + 1);
    slot.state.store(2);
    return static_cast<int>(i);
  }
  return -1;
}

void unregisterTemporary(int index) {
  if (index >= 0) temporarySlots[static_cast<size_t>(index)].state.store(0);
}

constexpr std::array<int, 3> kInterrupts = {SIGINT, SIGTERM, SIGHUP};

// Steps under way that an interrupt must not cut (see InterruptsHeld), and
// the interrupt that came meanwhile.
std::atomic<int> heldSteps{0};
std::atomic<int> pendingInterrupt{0};

void removeTemporariesAndStop(int signal) {
  for (TemporarySlot& slot : temporarySlots) {
    int expected = 2;
    if (slot.state.compare_exchange_strong(expected, 1)) ::unlinkat(slot.folderFd, slot.name, 0);
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Ends the program for the interrupt that came while steps were held, once
// none is held any more.
void stopForPendingInterrupt() {
  if (heldSteps.load() != 0) return;
  if (const int signal = pendingInterrupt.exchange(0)) removeTemporariesAndStop(signal);
}

extern "C" void onInterrupt(int signal) {
  const int saved = errno;
  pendingInterrupt.store(signal);
  stopForPendingInterrupt();
  errno = saved;
}

// Installs onInterrupt for the interrupts the program leaves at their
// default (one it ignores or handles itself is left alone); once, before the
// first temporary file is made, so that every program that writes files
// removes its temporary files when it is interrupted. A write past the file
// size limit (ulimit -f) would end the program by its signal, leaving the
// temporary file half written: with the signal ignored the write fails with
// EFBIG instead, as on a full disk, and the write's failure is reported and
// cleaned up like any other (a program that handles the signal keeps it).
void removeTemporaryFilesOnInterrupts() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    struct sigaction sizeLimit {};
    if (::sigaction(SIGXFSZ, nullptr, &sizeLimit) == 0 && sizeLimit.sa_handler == SIG_DFL)
      ::signal(SIGXFSZ, SIG_IGN);
    for (const int signal : kInterrupts) {
      struct sigaction current {};
      if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
      struct sigaction action {};
      action.sa_handler = onInterrupt;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART;
      ::sigaction(signal, &action, nullptr);
    }
  });
}

// While alive, an interrupt does not end the program: it is blocked in this
// thread, and one that another thread takes waits until the last hold ends.
// Around the steps that must be done whole: a temporary file made and
// registered for removal, a file rewritten in place, a rename and the
// registration it ends.
class InterruptsHeld {
 public:
  InterruptsHeld() {
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (const int signal : kInterrupts) sigaddset(&interrupts, signal);
    ::pthread_sigmask(SIG_BLOCK, &interrupts, &before_);
    heldSteps.fetch_add(1);
  }
  ~InterruptsHeld() {
    // An interrupt blocked here arrives at the restore and waits as pending,
    // the hold being still counted; the last hold to end then carries it out.
    ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    heldSteps.fetch_sub(1);
    stopForPendingInterrupt();
  }
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t before_{};
};

// Writes the content of the file `from` into the existing file `fd` in place,
// so that every other name (hard link) of it sees the new text. The room is
// taken before the first byte changes, so a full disk leaves the old text;
// a later failure puts the old text back when it could be kept.
int rewriteInPlace(const std::string& from, const std::string& target) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  // The name was a regular file when the commit looked; a pipe put there
  // since is refused, not waited on.
  const int out = openRegular(target, O_RDWR);
  if (out < 0) {
    const int err = errno;
    ::close(in);
    return err;
  }
  int err = 0;
  struct stat newStat {
  }, oldStat{};
  if (::fstat(in, &newStat) != 0 || ::fstat(out, &oldStat) != 0) err = errno;
  const auto newSize = static_cast<off_t>(newStat.st_size);
  const auto oldSize = static_cast<off_t>(oldStat.st_size);
  if (!err && newSize > 0 && ::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, newSize) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    err = errno;
    ::ftruncate(out, oldSize);  // gives back what was taken beyond the end
  }
  // The old text, to put back should a write fail half way.
  std::optional<std::string> old;
  if (!err && static_cast<uint64_t>(oldSize) <= kMaxWholeFileSize) {
    old.emplace(static_cast<size_t>(oldSize), '\0');
    if (::pread(out, old->data(), old->size(), 0) != oldSize) old.reset();
  }
  const auto copy = [](int source, int sink, off_t size) {
    char buf[65536];
    for (off_t at = 0; at < size;) {
      const ssize_t got = ::pread(source, buf, sizeof buf, at);
      if (got <= 0) return got < 0 ? errno : EIO;
      for (ssize_t done = 0; done < got;) {
        const ssize_t put = ::pwrite(sink, buf + done, static_cast<size_t>(got - done), at + done);
        if (put < 0) return errno;
        done += put;
      }
      at += got;
    }
    return 0;
  };
  if (!err) {
    err = copy(in, out, newSize);
    if (!err && ::ftruncate(out, newSize) != 0) err = errno;
    if (!err && ::fsync(out) != 0) err = errno;
    if (err && old) {
      const ssize_t put = ::pwrite(out, old->data(), old->size(), 0);
      if (put == oldSize) ::ftruncate(out, oldSize);
      ::fsync(out);
    }
  }
  ::close(in);
  ::close(out);
  return err;
}

}  // namespace

ReplacementFile::ReplacementFile(const std::string& path, Links links) : target_(path) {
  struct stat self {};
  if (links == Links::Refuse && ::lstat(path.c_str(), &self) == 0 && S_ISLNK(self.st_mode)) {
    error_ = ELOOP;
    refusal_ = "szimbolikus hivatkozás, nem követhető";
    return;
  }
  if (links == Links::FollowOwn) {
    auto target = followWriteTarget(path);
    if (!target) {
      error_ = EPERM;
      refusal_ = "a szimbolikus hivatkozás egy másik felhasználóé, nem követhető";
      return;
    }
    target_ = std::move(*target);
  }
  // A device, a pipe or a socket would be replaced by a regular file.
  if (struct stat existing{}; ::stat(target_.c_str(), &existing) == 0 &&
                              !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) {
    error_ = EINVAL;
    refusal_ = kNotRegularRefusal;
    return;
  }
  // The rename would replace a file that a direct write may not change, or
  // put a file into a folder that its mode closes.
  if (isReadOnly(target_) || folderIsReadOnly(target_)) {
    error_ = EACCES;
    return;
  }
  // A name the folder cannot take is refused before anything is written.
  const size_t longest = longestName(target_);
  if (fileNameOf(target_).size() > longest) {
    error_ = ENAMETOOLONG;
    return;
  }
  const std::string folder = folderOf(target_);
  temp_ = (folder.empty() ? std::string(".") : folder) + "/." + temporaryStem(target_, longest) +
          ".XXXXXX";
  folderFd_ = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  removeTemporaryFilesOnInterrupts();
  int fd = -1;
  {
    // Made and registered at once: an interrupt in between would leave it.
    const InterruptsHeld held;
    fd = ::mkstemp(temp_.data());
    if (fd < 0)
      error_ = errno;
    else
      slot_ = registerTemporary(folderFd_, fileNameOf(temp_));
  }
  if (fd < 0) {
    temp_.clear();
    return;
  }
  struct stat st {};
  // A replaced file keeps its permissions; a new one gets the usual 0666 & ~umask.
  if (::stat(target_.c_str(), &st) == 0) {
    ::fchmod(fd, st.st_mode & 07777);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  stream_ = ::fdopen(fd, "wb");
  if (!stream_) {
    error_ = errno;
    ::close(fd);
    discard();
  }
}

ReplacementFile::~ReplacementFile() {
  discard();
  if (folderFd_ >= 0) ::close(folderFd_);
}

bool ReplacementFile::write(const void* data, size_t size) {
  if (!stream_ || error_) return false;
  if (size && std::fwrite(data, 1, size, stream_) != size) setFailed(errno);
  return error_ == 0;
}

bool ReplacementFile::commit(std::string* error) {
  if (!stream_ && !error_) error_ = EBADF;                       // committed or discarded before
  if (!error_ && stream_ && std::ferror(stream_)) error_ = EIO;  // a flush inside a seek failed
  if (!error_ && (std::fflush(stream_) != 0 || ::fsync(::fileno(stream_)) != 0)) error_ = errno;
  if (stream_) {
    if (std::fclose(stream_) != 0 && !error_) error_ = errno;
    stream_ = nullptr;
  }
  // The target may have been made read-only while a long write ran.
  if (!error_ && (isReadOnly(target_) || folderIsReadOnly(target_))) error_ = EACCES;
  // From here on an interrupt waits until the target is whole and the
  // temporary file is gone or renamed: it neither cuts the target half way
  // nor removes the only whole copy of the new content.
  const InterruptsHeld held;
  // A file with other names (hard links) keeps its identity: it gets the
  // new text in place, and the temporary file goes.
  if (struct stat st{};
      !error_ && ::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1) {
    error_ = rewriteInPlace(temp_, target_);
    discard();
    if (error_ && error) *error = errorText();
    return error_ == 0;
  }
  if (!error_ && ::rename(temp_.c_str(), target_.c_str()) != 0) error_ = errno;
  if (error_) {
    discard();
    if (error) *error = errorText();
    return false;
  }
  temp_.clear();
  unregisterTemporary(slot_);
  slot_ = -1;
  return true;
}

void ReplacementFile::discard() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  const InterruptsHeld held;  // removed and unregistered together
  if (!temp_.empty()) {
    if (folderFd_ >= 0)
      ::unlinkat(folderFd_, fileNameOf(temp_).c_str(), 0);
    else
      ::unlink(temp_.c_str());
  }
  unregisterTemporary(slot_);
  slot_ = -1;
  temp_.clear();
}

void ReplacementFile::setFailed(int err) {
  if (!error_) error_ = err ? err : EIO;
}

std::string ReplacementFile::errorText() const {
  const int err = error_ ? error_ : failed() ? EIO : 0;
  if (!err) return {};
  return target_ + ": " + (refusal_.empty() ? base::systemErrorText(err) : refusal_);
}

ProbeFile::ProbeFile(const std::string& path) {
  const std::string target = writeTarget(path);
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 || errno != ENOENT) return;
  // A folder that takes no new file gets none, not even for a moment (no
  // output is written there either).
  if (folderIsReadOnly(target)) return;
  const std::string folder = folderOf(target);
  folderFd_ = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0) return;
  removeTemporaryFilesOnInterrupts();
  const std::string name = fileNameOf(target);
  const InterruptsHeld held;  // made and registered at once
  const int fd =
      ::openat(folderFd_, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (::fstat(fd, &st) == 0) {
    name_ = name;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    slot_ = registerTemporary(folderFd_, name_);
  } else {
    ::unlinkat(folderFd_, name.c_str(), 0);
  }
  ::close(fd);
}

ProbeFile::~ProbeFile() {
  if (!name_.empty()) {
    const InterruptsHeld held;
    // Only the file made here: one that took its name meanwhile stays.
    struct stat st {};
    if (::fstatat(folderFd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == dev_ &&
        st.st_ino == ino_)
      ::unlinkat(folderFd_, name_.c_str(), 0);
    unregisterTemporary(slot_);
  }
  if (folderFd_ >= 0) ::close(folderFd_);
}

bool writeFile(const std::string& path, std::string_view data, std::string* error) {
  ReplacementFile file(path);
  file.write(data.data(), data.size());
  return file.commit(error);
}

bool writeFile(const std::string& path, const Bytes& data, std::string* error) {
  return writeFile(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                   error);
}

std::string writeFailureText(const std::string& path, const std::string& error) {
  return "Hiba a fájl írásakor: " + (error.empty() ? path : error);
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool isRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int openRegular(const std::string& path, int flags, bool* notRegular, mode_t mode) {
  if (notRegular) *notRegular = false;
  const auto refuse = [&](int fd) {
    if (fd >= 0) ::close(fd);
    if (notRegular) *notRegular = true;
    errno = EINVAL;
    return -1;
  };
  if (struct stat before{}; ::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode))
    return refuse(-1);
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  if (struct stat opened{}; ::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode))
    return refuse(fd);
  if (!(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::FILE* openRegularForReading(const std::string& path, int flags) {
  const int fd = openRegular(path, O_RDONLY | flags);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) ::close(fd);
  return f;
}

std::optional<uint64_t> fileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

std::string programPath() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string programFolder() {
  const std::string exe = programPath();
  return exe.empty() ? std::string(".") : folderOf(exe);
}

std::string configFolder() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return xdg;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.config";
}

std::string normalizeSeparators(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string joinPath(std::string_view folder, std::string_view name) {
  std::string n = normalizeSeparators(name);
  if (folder.empty() || (!n.empty() && n[0] == '/')) return n;
  std::string out(folder);
  if (out.back() != '/') out += '/';
  return out + n;
}

std::string folderOf(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return "";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string fileNameOf(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string extensionOf(std::string_view path) {
  const std::string name = fileNameOf(path);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string changeExtension(std::string_view path, std::string_view newExtWithDot) {
  const size_t ext = extensionOf(path).size();
  return std::string(path.substr(0, path.size() - ext)) + std::string(newExtWithDot);
}

namespace {

std::optional<std::string> matchEntry(const std::string& folder, const std::string& name) {
  const std::string direct = joinPath(folder, name);
  if (exists(direct)) return direct;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return std::nullopt;
  std::optional<std::string> found;
  const std::string wanted = text::utf8ToCp1250(name);
  while (dirent* e = ::readdir(dir)) {
    if (text::equalsIgnoreCase(text::utf8ToCp1250(e->d_name), wanted)) {
      found = joinPath(folder, e->d_name);
      break;
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace

std::optional<std::string> resolveInFolder(std::string_view folder, std::string_view name) {
  const std::string n = normalizeSeparators(name);
  if (n.empty()) return std::nullopt;
  const std::string direct = joinPath(folder, n);
  if (exists(direct)) return direct;
  std::string current = n[0] == '/' ? "/" : std::string(folder);
  size_t start = n[0] == '/' ? 1 : 0;
  while (start <= n.size()) {
    size_t slash = n.find('/', start);
    if (slash == std::string::npos) slash = n.size();
    const std::string part = n.substr(start, slash - start);
    if (!part.empty()) {
      auto next = matchEntry(current, part);
      if (!next) return std::nullopt;
      current = *next;
    }
    start = slash + 1;
  }
  return current;
}

}  // namespace base::files

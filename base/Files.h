// Whole-file reads and safe whole-file writes, and the path rules of sources
// that may have been written on Windows.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base::files {

using Bytes = std::vector<uint8_t>;

// The whole-file reads refuse a file larger than this (as they refuse a missing
// one): no source, library, image or setting the suite reads comes near it,
// and reading a huge file whole would exhaust the memory.
constexpr uint64_t kMaxWholeFileSize = 32ull << 20;

// The whole file; std::nullopt when it cannot be read or holds more than
// maxSize bytes.
std::optional<Bytes> readFile(const std::string& path, uint64_t maxSize = kMaxWholeFileSize);
std::optional<std::string> readText(const std::string& path, uint64_t maxSize = kMaxWholeFileSize);
// At most count bytes from offset on (fewer where the file ends first).
std::optional<Bytes> readFileRange(const std::string& path, uint64_t offset, size_t count);
// Whether the file exists and holds more than maxSize bytes.
bool isLargerThan(const std::string& path, uint64_t maxSize);

// Writes through a temporary file in the target's folder that is renamed over
// the target, so a failed or interrupted write leaves the old file as it was.
// A file with more than one name (hard links) is written in place instead,
// once the temporary file holds all of it and the room is taken, so that
// every name sees the new content. Only a regular file is replaced: a
// device, a pipe or a socket is refused with a message.
// A symbolic link is written through: its target gets the new content and the
// link stays, when the link belongs to this user or to the owner of the
// folder that holds it; another user's link (one planted in a shared folder
// such as /tmp) is refused with a message. A target that may not be written
// (no write bit in its mode, or denied to this user) is refused as a direct
// write would refuse it: the rename would otherwise replace it. On failure
// returns false and, when error is given, says why.
bool writeFile(const std::string& path, std::string_view data, std::string* error = nullptr);
bool writeFile(const std::string& path, const Bytes& data, std::string* error = nullptr);
// The user's message for a failed write of `path`, from the error writeFile
// gave ("path: reason"): "Hiba a fájl írásakor: path: reason", the path once.
std::string writeFailureText(const std::string& path, const std::string& error);

// The file a write of `path` replaces: the final target of a symbolic link
// (links to links followed, a relative link read from the link's folder), else
// the path itself. A link is followed only when it belongs to this user or to
// the owner of its folder (the kernel's protected_symlinks rule, here for every
// folder): otherwise std::nullopt, with the reason in error.
std::optional<std::string> followWriteTarget(const std::string& path, std::string* error = nullptr);
// followWriteTarget's answer, or the path itself when a link is refused (a
// write of it then fails).
std::string writeTarget(const std::string& path);
// Whether an existing file (not a folder) may not be written: no write bit in
// its mode, or writing denied to this user.
bool isReadOnly(const std::string& path);
// Whether the folder a file of this path lies in may not take a new file: no
// write bit in its mode (binding the superuser too, as for files), or writing
// denied to this user.
bool folderIsReadOnly(const std::string& path);

// New content for a file, written piece by piece into a temporary file beside
// it (writeFile's way, for writers that produce their content over time).
// commit() renames it over the target once everything was written; before
// that, and after any failure, the old file stays as it was. Destroyed
// without a commit, the temporary file is removed.
class ReplacementFile {
 public:
  enum class Links {
    FollowOwn,  // writeFile's rule: links of this user or of the folder's owner
    Refuse,     // the path must not be a symbolic link at all
  };
  explicit ReplacementFile(const std::string& path, Links links = Links::FollowOwn);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // The stream to write, seek and tell on; null when the temporary file could
  // not be made. Its write errors (its error indicator) are seen by failed()
  // and commit().
  std::FILE* stream() const { return stream_; }
  // False once anything failed; later writes are skipped.
  bool write(const void* data, size_t size);
  bool failed() const { return error_ != 0 || !stream_ || std::ferror(stream_); }
  // Flushes, syncs and renames; false (the temporary removed, the old file
  // kept) when any write, the flush or the rename failed.
  bool commit(std::string* error = nullptr);
  void discard();
  // "path: reason" of the first failure, or "".
  std::string errorText() const;
  // Records a failure the caller saw on stream() (a failed fputc).
  void setFailed(int err);

 private:
  std::string target_, temp_;
  // The temporary file's folder, held open: the file is removed from it even
  // when the folder was moved or renamed meanwhile.
  int folderFd_ = -1;
  int slot_ = -1;  // its entry among the files an interrupt removes
  std::FILE* stream_ = nullptr;
  int error_ = 0;
  std::string refusal_;  // why the target was refused, when no errno says it
};

// The first ReplacementFile of a program makes Ctrl+C (SIGINT), SIGTERM and
// SIGHUP remove the temporary files of the writes under way before the
// program ends as the signal ends it; a signal the program ignores or handles
// itself is left alone. A temporary file is registered for that removal as it
// is made, and an interrupt that comes while a target is being replaced (a
// rename, or a copy in place for a file with hard links) waits until the
// target is whole. It also ignores the file size limit's signal (SIGXFSZ)
// when the program leaves it at its default: a write past the limit then
// fails as on a full disk, and the save fails, nothing half written.

// An empty file made where a write of `path` would land, when nothing is
// there yet, and removed again when this is destroyed (or the program is
// interrupted meanwhile): two names of one file that does not exist yet then
// show their identity (device and inode), whatever leads there (bind mounts
// included).
class ProbeFile {
 public:
  explicit ProbeFile(const std::string& path);
  ~ProbeFile();
  ProbeFile(const ProbeFile&) = delete;
  ProbeFile& operator=(const ProbeFile&) = delete;

 private:
  int folderFd_ = -1;
  std::string name_;  // in that folder; "" when nothing was made
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  int slot_ = -1;
};

// Why a save refuses a name that holds a device, a pipe or a socket.
inline constexpr const char* kNotRegularRefusal = "nem szabályos fájl, nem írható felül";

// open(2) of a regular file that never waits: a name that holds anything
// else (a pipe without a peer would block the open for ever, a device would
// take the bytes) is refused before the open, by a stat, and after it, by an
// fstat of what was opened (the name may have changed in between). The open
// itself is non-blocking. `flags` are open(2)'s (O_CREAT makes a missing file
// with `mode`); O_CLOEXEC is added. Returns the descriptor, or -1 with errno
// set; `notRegular` (when given) tells a name refused as no regular file.
int openRegular(const std::string& path, int flags, bool* notRegular = nullptr, mode_t mode = 0666);
// openRegular's stream for reading ("rb"), or null.
std::FILE* openRegularForReading(const std::string& path, int flags = 0);

bool exists(const std::string& path);
bool isRegularFile(const std::string& path);
std::optional<uint64_t> fileSize(const std::string& path);

// The full path of the running executable; "" when it cannot be told.
std::string programPath();
// The folder of the running executable, without a trailing "/" ("." when the
// executable's path cannot be told).
std::string programFolder();
// The user's configuration folder: $XDG_CONFIG_HOME, else $HOME/.config, else
// /tmp/.config.
std::string configFolder();

// A name from a source may use "\" as its separator; it counts as "/".
std::string normalizeSeparators(std::string_view name);
// folder + "/" + name, with the name's separators normalised.
std::string joinPath(std::string_view folder, std::string_view name);
// The folder part of a path ("" when there is none) and the last component.
std::string folderOf(std::string_view path);
std::string fileNameOf(std::string_view path);
// Replaces only the last extension of the file name ("a.b.c" -> "a.b" + ext).
std::string changeExtension(std::string_view path, std::string_view newExtWithDot);
// The last extension with its dot, or "".
std::string extensionOf(std::string_view path);

// folder/name when it exists; else the entry of that folder whose name
// matches without regard to case; else std::nullopt. Intermediate folders of
// a relative name are matched the same way.
std::optional<std::string> resolveInFolder(std::string_view folder, std::string_view name);

}  // namespace base::files

/*
 * Guards the files a run writes, comparing paths by what stat() reports rather than by spelling.
 * Before a run, outputs are checked for non-regular targets and for clashes with inputs or with
 * each other; after a failed one, modification times show which outputs lag behind the inputs.
 * Both the clash check and the age check rest on sameFile(). No state is kept between calls.
 */
#include "base/OutputFiles.h"

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "base/Files.h"

namespace base::files {

namespace {

// Follows links, so a dangling link counts as absent, as does an empty path or any other stat()
// failure.
std::optional<struct stat> statOf(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

// The absolute path a write of `path` lands on, its links resolved.
std::string landingPath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::absolute(writeTarget(path), ec);
  if (ec) return path;
  // Tolerates missing trailing components, which matters because this is reached only for paths
  // that stat() could not find.
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(target, ec);
  return (ec ? target : resolved).lexically_normal().string();
}

// Seconds decide first: 6 s + 100 ns is newer than 5 s + 900 ns. Equal times are not newer.
bool isNewer(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
  const auto sa = statOf(a), sb = statOf(b);
  if (sa && sb) return sa->st_dev == sb->st_dev && sa->st_ino == sb->st_ino;
  if (sa || sb) return false;
  // Without this, two empty paths would resolve alike and count as one file.
  if (a.empty() || b.empty()) return false;
  return landingPath(a) == landingPath(b);
}

std::string outputRefusal(const std::string& path) {
  const auto st = statOf(path);
  if (!st || S_ISREG(st->st_mode)) return {};
  if (S_ISDIR(st->st_mode)) return "mappa, nem írható felül fájlként";
  return kNotRegularRefusal;
}

int indexOfSameFile(const std::string& path, const std::vector<std::string>& files) {
  for (size_t i = 0; i < files.size(); ++i)
    if (sameFile(path, files[i])) return static_cast<int>(i);
  return -1;
}

std::vector<OutputConflict> outputConflicts(const std::vector<std::string>& outputs,
                                            const std::vector<std::string>& inputs) {
  // An output that does not exist yet is made (empty) for the comparison and
  // removed again: two names of one new file are then one device and inode,
  // however they lead there (links, bind mounts, /proc/self/fd).
  std::vector<std::unique_ptr<ProbeFile>> probes;
  // The probes must live until both loops are done, since sameFile() needs the inodes to exist.
  for (const auto& output : outputs) probes.push_back(std::make_unique<ProbeFile>(output));
  std::vector<OutputConflict> conflicts;
  for (size_t i = 0; i < outputs.size(); ++i) {
    // An input clash wins over an output clash, so each output gives at most one entry. Outputs
    // {a, b, a} with inputs {b} give b with input index 0, then the second a against the first.
    if (const int input = indexOfSameFile(outputs[i], inputs); input >= 0) {
      conflicts.push_back({outputs[i], inputs[static_cast<size_t>(input)], false, input});
      continue;
    }
    for (size_t j = 0; j < i; ++j)
      if (sameFile(outputs[i], outputs[j])) {
        conflicts.push_back({outputs[i], outputs[j], true, -1});
        break;
      }
  }
  return conflicts;
}

std::string conflictText(const OutputConflict& conflict) {
  return (conflict.otherIsOutput ? "A kimeneti fájlt a fordítás egy másik kimenete is írja: "
                                 : "A kimeneti fájl a fordítás bemenete, nem írható felül: ") +
         conflict.output;
}

std::vector<std::string> outputsOlderThanInputs(const std::vector<std::string>& outputs,
                                                const std::vector<std::string>& inputs) {
  std::optional<struct timespec> newest;
  for (const auto& input : inputs)
    if (const auto st = statOf(input); st && (!newest || isNewer(st->st_mtim, *newest)))
      newest = st->st_mtim;
  std::vector<std::string> older;
  // With no existing input there is nothing to compare against.
  if (!newest) return older;
  for (const auto& output : outputs) {
    const auto st = statOf(output);
    // Strictly older only: with the newest input at 200 s, an output at 150 s is listed and one at
    // 200 s is not. The last test keeps a file named twice from being listed twice.
    if (st && S_ISREG(st->st_mode) && isNewer(*newest, st->st_mtim) &&
        indexOfSameFile(output, inputs) < 0 && indexOfSameFile(output, older) < 0)
      older.push_back(output);
  }
  return older;
}

void reportOutdatedOutputs(const std::vector<std::string>& outputs,
                           const std::vector<std::string>& inputs, OutputLog* log) {
  if (!log) return;
  for (const auto& path : outputsOlderThanInputs(outputs, inputs))
    log->addLine("Az előző fordítás kimenete régebbi a forrásnál: " + path, colors::kRed, false);
}

}  // namespace base::files

// The rules every build and tool keeps for the files it writes: an output
// never replaces a file the run reads, nor one another output of the same run
// writes, nor anything but a regular file; and a failed run removes nothing,
// it only says which of its earlier outputs are now older than its sources.
#pragma once

#include <string>
#include <vector>

#include "base/OutputLog.h"

namespace base::files {

// Whether two paths name one file: the same device and inode when both exist
// (whatever links, "..", bind mounts or spellings lead there); when either
// does not exist yet, the same absolute path once the links a write would
// follow are resolved.
bool sameFile(const std::string& a, const std::string& b);

// Why no output may be written at path (the reason alone), or "" when it may: an output goes
// over a regular file or makes a new one, never over a device, a pipe, a
// socket or a folder (a rename would replace it).
std::string outputRefusal(const std::string& path);

// The index of the first of `files` that is the same file as `path`, or -1.
int indexOfSameFile(const std::string& path, const std::vector<std::string>& files);

// What one run reads and writes, checked before it writes anything.
struct OutputConflict {
  std::string output;
  std::string other;  // the input, or the other output
  bool otherIsOutput = false;
  int inputIndex = -1;  // the input's index, when other is an input
};
// The first output that is one of the inputs or the same file as an earlier
// output; none when every output has its own file. The outputs that do not
// exist yet are made, empty, for the comparison and removed again.
std::vector<OutputConflict> outputConflicts(const std::vector<std::string>& outputs,
                                            const std::vector<std::string>& inputs);
// The user's text for a conflict: "A kimeneti fájl a fordítás bemenete, nem
// írható felül: path" or "A kimeneti fájlt a fordítás egy másik kimenete is
// írja: path".
std::string conflictText(const OutputConflict& conflict);

// The existing outputs that are older than the newest existing input: what
// an earlier run left and a failed one did not bring up to date (a file that
// is an input too is the user's, not an output).
std::vector<std::string> outputsOlderThanInputs(const std::vector<std::string>& outputs,
                                                const std::vector<std::string>& inputs);
// After a failed run: a line in the log for each of those outputs ("Az előző
// fordítás kimenete régebbi a forrásnál: path"); nothing is removed.
void reportOutdatedOutputs(const std::vector<std::string>& outputs,
                           const std::vector<std::string>& inputs, OutputLog* log);

}  // namespace base::files

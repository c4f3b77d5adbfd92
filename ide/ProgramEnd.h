// The end of the workbench once its window has closed. By then the session
// and the settings are saved; what is left to tear down (a build told to
// stop, the background pass, the debugger's threads and queued sends) gets
// a few seconds. A part that does not end by then, such as a build that
// does not answer its stop request soon, does not hold the process: it ends
// with its status. No file is half written by that: a build writes its
// files only at its end, each through a temporary file renamed over the old
// one, and a stopped build writes none.
#pragma once

namespace ide {

// From the end of the event loop to the end of the process at the latest.
constexpr int kProgramEndMs = 3000;

// From now on the process ends with status after ms at the latest.
void EndProgramWithin(int ms, int status);

}  // namespace ide

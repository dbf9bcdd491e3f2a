#pragma once
// What a started program leaves running after it has ended: a descendant
// that made a session of its own (setsid) is out of the program's process
// group, and so out of reach of the group's end. While a StrayCatcher lives,
// this process is the "child subreaper" of everything it starts: a
// descendant whose parent ends comes to us instead of to init, and
// end_strays() ends it.
#include <sys/types.h>

#include <vector>

namespace fennick {

class StrayCatcher {
 public:
  // From here on orphans of our descendants become our children.
  StrayCatcher();
  StrayCatcher(const StrayCatcher&) = delete;
  StrayCatcher& operator=(const StrayCatcher&) = delete;
  // Ends the strays of the program named by started(), if any, and stops
  // catching them. The program must have been reaped by then.
  ~StrayCatcher();

  // The program whose strays are to end, started while this lives.
  void started(pid_t program) { program_ = program; }
  // Once the program has ended and been reaped: every child of ours that
  // ChildProcess::start did not make and that came into being after the
  // program (a later process id) is ended, with its own group, and reaped,
  // round after round until none is left (what those had started comes to
  // us in turn). Again at the end. An older one came to us from elsewhere
  // (the browser's, say): it is left running, and reaped once it has ended.
  void end_strays() const;

 private:
  pid_t program_ = -1;
  std::vector<pid_t> before_;  // our children when it began, in order
};

}  // namespace fennick

// Outside tools run as child processes: absolute path, argument vector, no shell, output read
// line by line, a time limit and the user's stop.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumetra {

struct TChildOptions {
  // Args[0] is the program's absolute path (FindProgram); the rest are its arguments as they are.
  std::vector<std::string> Args;
  // "NAME=value" entries set in the child's environment over the inherited one.
  std::vector<std::string> Env;
  std::string WorkingDir;  // empty: ours
  std::string StdinFile;   // read as the standard input; empty: /dev/null
  // The standard output goes into this file (created, or emptied); empty: it is read as lines
  // like the error output.
  std::string StdoutFile;
  // Open descriptors used instead of StdinFile and StdoutFile when not -1 (e.g. memory files):
  // the child reads and writes from their current offsets. They stay the caller's.
  int StdinFd = -1;
  int StdoutFd = -1;
  int TimeoutMs = 0;                               // 0: no limit
  const std::atomic<bool>* Stop = nullptr;         // polled about ten times a second
  std::function<void(const std::string&)> OnLine;  // each line the tool prints (CR or LF ends one)
  std::function<void()> OnPoll;                    // called while waiting (the window lets its events run)
};

enum class TChildState {
  csExited,      // ExitCode holds the exit status
  csSignalled,   // killed by a signal it did not expect
  csTimedOut,    // ran past TimeoutMs and was ended
  csStopped,     // ended on the user's stop
  csNotStarted,  // could not be started; Error says why
};

struct TChildResult {
  TChildState State = TChildState::csNotStarted;
  int ExitCode = -1;
  std::string Error;
  bool Succeeded() const { return State == TChildState::csExited && ExitCode == 0; }
};

// Runs the tool and waits for it on the caller's thread. A stopped or timed-out tool gets
// SIGTERM, then SIGKILL after two seconds; so do the processes it started in its group.
TChildResult RunChild(const TChildOptions& options);

// A descriptor of ours handed to a child under a number of its own (3 or more).
struct TPassedFd {
  int Fd = -1;
  int ChildFd = -1;
};

// Starts a long-lived child (a server of ours) without waiting for it: its process id, or -1
// with the reason in error. args[0] is the program's path. The child keeps our standard
// descriptors, environment and process group, and gets the descriptors of passed under their
// numbers, nothing else of ours (close-on-exec or not). The caller ends it with EndChild.
pid_t StartChild(const std::vector<std::string>& args, const std::vector<TPassedFd>& passed,
                 std::string& error);

// Waits up to waitMs for a child started by StartChild to end on its own, then kills it; either
// way it is reaped. One that was reaped already is left alone.
void EndChild(pid_t pid, int waitMs);

// A program that goes on by itself (the converter or the show program the editor starts, the
// desktop's opener): it runs in a session of its own, so that a signal to our terminal's process
// group does not end it with us, with our standard descriptors and none of our other descriptors
// (close-on-exec or not: those we inherited ourselves included).
struct TDetachedChild {
  std::vector<std::string> Args;  // Args[0] is the program's path
  std::string WorkingDir;         // empty: ours
  // "NAME=value" entries set in its environment over ours (the display it is to open).
  std::vector<std::string> Env;
  // Its error output goes through a file of ours, which passes it on to our own error output and
  // keeps its last line (TChildEnd::LastLine). The file never fills and never breaks: the program
  // may go on writing after we have ended.
  bool KeepLastLine = false;
};

// How a child that was followed to its end ended.
struct TChildEnd {
  TChildState State = TChildState::csExited;  // csExited or csSignalled
  int Code = 0;                               // its exit status, or the signal that ended it
  std::string LastLine;                       // the last line of its error output, where it was kept
  bool Succeeded() const { return State == TChildState::csExited && Code == 0; }
};

// Starts a program that goes on by itself and follows it to its end on a thread of its own, which
// reaps it and then tells OnEnd (on that thread) how it ended. Nothing waits for it on the caller's
// thread. Letting go of the watch (destroying it) ends the telling, not the following: OnEnd is not
// called from then on (a call under way is waited for), and the program is still reaped when it
// ends, also after everything else of ours has gone.
class TChildWatch {
 public:
  using TOnEnd = std::function<void(const TChildEnd&)>;
  TChildWatch(const TDetachedChild& child, TOnEnd onEnd);
  ~TChildWatch();
  TChildWatch(const TChildWatch&) = delete;
  TChildWatch& operator=(const TChildWatch&) = delete;

  // The program's process id; -1 when it could not be started, with the reason in Error().
  pid_t Pid() const { return pid_; }
  const std::string& Error() const { return error_; }

 private:
  struct TTeller;
  static void Follow(pid_t pid, int errorFile, const std::shared_ptr<TTeller>& teller);
  std::shared_ptr<TTeller> teller_;
  pid_t pid_ = -1;
  std::string error_;
};

// Starts a program that goes on by itself, in workingDir (empty: ours), with our environment, and
// waits for nothing: it is reaped when it ends. False, with the reason in error, when it cannot be
// started.
bool StartDetachedChild(const std::vector<std::string>& args, const std::string& workingDir,
                        std::string& error);

// The absolute path of an executable program name in the folders of searchPath (a PATH-like
// list; empty: $PATH, else /usr/bin:/bin); empty when there is none. A name with '/' is
// returned as it is when it is an executable file.
std::string FindProgram(const std::string& name, const std::string& searchPath = {});

}  // namespace lumetra

// The crash handler: on a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT) or an uncaught exception it writes the file "123.dmp" in the
// current folder (the signal, the fault address, a backtrace and the memory
// map of the process), prints "Create Dump File Success!" or
// "MiniDumpWriteDump Failed: <errno>" to the standard output and ends the
// process. Only write(2) and other async-signal-safe calls run in the handler.
#pragma once

namespace ravik {

// Installs the handlers (on an alternate stack, so that a stack overflow is
// caught too) and std::set_terminate. Safe to call more than once.
void InstallCrashHandler();
// Gives the calling thread its own signal stack while the object lives, so
// that a stack overflow on it still reaches the dump writer. Every thread
// that runs library code makes one at the start of its work, on its own
// stack. It is no thread_local: a thread-local object with a destructor
// makes the C library register that destructor with an allocation the
// first time the thread uses it, and ends the process when the memory has
// run out. Without memory for the stack the thread runs without one.
class ThreadSignalStack {
 public:
  ThreadSignalStack();
  ~ThreadSignalStack();
  ThreadSignalStack(const ThreadSignalStack&) = delete;
  ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

 private:
  char* m_memory = nullptr;
};

}  // namespace ravik

/*
 * Turns a fatal signal or an uncaught exception into a text dump and an exit. InstallCrashHandler
 * points SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT at OnSignal, run on an alternate stack, and
 * std::terminate at OnTerminate. Both hand over to WriteDumpAndExit, which writes the cause,
 * address, process id, backtrace and memory map through raw write calls and exits with status 128
 * plus the signal. g_inHandler makes a second fault exit at once instead of dumping again.
 */
#include "viewer/CrashHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace ravik {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
volatile sig_atomic_t g_inHandler = 0;

// Retries writes interrupted by a signal and resumes after partial writes; any other failure, or a
// write of zero bytes, drops the rest.
void Put(int fd, const char* text) {
  std::size_t n = std::strlen(text);
  while (n > 0) {
    ssize_t w = write(fd, text, n);
    if (w <= 0) {
      if (w < 0 && errno == EINTR) continue;
      return;
    }
    text += w;
    n -= static_cast<std::size_t>(w);
  }
}

// Number texts without the C library's formatting (not async-signal-safe).
void PutDec(int fd, long long v) {
  char buf[32];
  int i = sizeof(buf);
  buf[--i] = '\0';
  bool neg = v < 0;
  // Negating in unsigned arithmetic keeps the most negative value in range; -42 becomes 42,
  // written as 2, then 4, then the sign.
  unsigned long long u = neg ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  do {
    buf[--i] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0 && i > 1);
  if (neg) buf[--i] = '-';
  Put(fd, buf + i);
}

void PutHex(int fd, unsigned long long v) {
  char buf[32];
  int i = sizeof(buf);
  buf[--i] = '\0';
  // Digits are written from the right and 0x put in front, so 255 gives 0xff.
  do {
    buf[--i] = "0123456789abcdef"[v & 15];
    v >>= 4;
  } while (v != 0 && i > 3);
  buf[--i] = 'x';
  buf[--i] = '0';
  Put(fd, buf + i);
}

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

// Writes the dump and ends the process. `reason` names an uncaught exception
// when `sig` is 0.
[[noreturn]] void WriteDumpAndExit(int sig, const void* address, const char* reason) {
  int fd = open("123.dmp", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    int err = errno;
    Put(STDOUT_FILENO, "MiniDumpWriteDump Failed: ");
    PutDec(STDOUT_FILENO, err);
    Put(STDOUT_FILENO, "\n");
    // Without a dump file the error number goes to standard output and the process still exits
    // with the same status.
    _exit(128 + (sig ? sig : SIGABRT));
  }
  bool ok = true;
  Put(fd, "Ravik crash dump\n");
  if (sig != 0) {
    Put(fd, "signal: ");
    PutDec(fd, sig);
    Put(fd, " (");
    Put(fd, SignalName(sig));
    Put(fd, ")\n");
  } else {
    Put(fd, "uncaught exception: ");
    Put(fd, reason ? reason : "unknown");
    Put(fd, "\n");
  }
  Put(fd, "address: ");
  PutHex(fd, reinterpret_cast<unsigned long long>(address));
  Put(fd, "\nprocess: ");
  PutDec(fd, getpid());
  Put(fd, "\n\nbacktrace:\n");
  void* frames[128];
  int count = backtrace(frames, 128);
  backtrace_symbols_fd(frames, count, fd);
  Put(fd, "\nmemory map:\n");
  int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps >= 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(maps, buf, sizeof(buf))) > 0) {
      if (write(fd, buf, static_cast<std::size_t>(n)) != n) {
        ok = false;
        break;
      }
    }
    close(maps);
  }
  int err = 0;
  // EINVAL, which fsync gives for a file that cannot be synced, does not count as a failure.
  if (fsync(fd) != 0 && errno != EINVAL) {
    ok = false;
    err = errno;
  }
  if (close(fd) != 0) {
    ok = false;
    err = errno;
  }
  if (ok) {
    Put(STDOUT_FILENO, "Create Dump File Success!\n");
  } else {
    Put(STDOUT_FILENO, "MiniDumpWriteDump Failed: ");
    PutDec(STDOUT_FILENO, err);
    Put(STDOUT_FILENO, "\n");
  }
  _exit(128 + (sig ? sig : SIGABRT));
}

void OnSignal(int sig, siginfo_t* info, void* /*context*/) {
  if (g_inHandler) _exit(128 + sig);  // a fault inside the handler
  g_inHandler = 1;
  WriteDumpAndExit(sig, info ? info->si_addr : nullptr, nullptr);
}

void OnTerminate() {
  const char* what = "unknown";
  // Rethrowing the current exception is the only way to read its message; an exception not derived
  // from std::exception keeps unknown.
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      what = ex.what();
    } catch (...) {
    }
  } else {
    what = "std::terminate without an exception";
  }
  if (g_inHandler) _exit(128 + SIGABRT);
  g_inHandler = 1;
  WriteDumpAndExit(0, nullptr, what);
}

}  // namespace

ThreadSignalStack::ThreadSignalStack() {
  // A 64 KB alternate stack for the calling thread, so a handler can still run after the thread's
  // own stack overflows; on any failure m_memory stays null and the destructor does nothing.
  constexpr std::size_t kSize = 64 * 1024;
  m_memory = static_cast<char*>(std::malloc(kSize));
  if (!m_memory) return;
  stack_t ss{};
  ss.ss_sp = m_memory;
  ss.ss_size = kSize;
  ss.ss_flags = 0;
  if (sigaltstack(&ss, nullptr) != 0) {
    std::free(m_memory);
    m_memory = nullptr;
  }
}

// Unregistered before it is freed: a freed stack must never receive a signal.
ThreadSignalStack::~ThreadSignalStack() {
  if (!m_memory) return;
  stack_t ss{};
  ss.ss_flags = SS_DISABLE;
  sigaltstack(&ss, nullptr);
  std::free(m_memory);
}

void InstallCrashHandler() {
  // backtrace() loads its unwinder on first use; do that now, not in the handler.
  void* warm[2];
  backtrace(warm, 2);

  // sigaltstack applies only to the thread that calls it, so this covers the main thread; another
  // thread gets one only by making its own ThreadSignalStack.
  static ThreadSignalStack mainStack;  // the main thread's, for the life of the process
  struct sigaction sa {};
  sa.sa_sigaction = OnSignal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : kSignals) sigaction(sig, &sa, nullptr);
  std::set_terminate(OnTerminate);
}

}  // namespace ravik

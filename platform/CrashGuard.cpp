#include "platform/CrashGuard.h"

#include <setjmp.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

// One guarded call of a thread; calls nest through `outer`.
struct GuardFrame {
  sigjmp_buf jump;
  GuardFrame* outer;
};

// Read by the signal handler: initial-exec, so the handler's read is a plain load from the thread's
// static block and never the allocation a first access of a dynamic block may make.
__thread GuardFrame* t_frame __attribute__((tls_model("initial-exec"))) = nullptr;

// The thread's alternate signal stack, when the guard made it: the handlers must be able to run
// after a stack overflow.
struct AltStack {
  void* memory = nullptr;
  size_t size = 0;
  ~AltStack() {
    if (!memory) return;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      sigaltstack(&off, nullptr);
    }
    std::free(memory);
  }
};
thread_local AltStack t_altStack;

std::mutex g_installLock;
bool g_installed = false;                   // guarded by g_installLock
struct sigaction g_previous[kSignalCount];  // written under the lock before the handlers go in

int IndexOf(int sig) {
  for (int i = 0; i < kSignalCount; ++i)
    if (kSignals[i] == sig) return i;
  return -1;
}

GuardedFault FaultOf(int sig) {
  switch (sig) {
    case SIGSEGV:
      return GuardedFault::kSegmentation;
    case SIGBUS:
      return GuardedFault::kBus;
    case SIGFPE:
      return GuardedFault::kArithmetic;
    default:
      return GuardedFault::kIllegalInstruction;
  }
}

// A fault the guard does not take goes where it would have gone without the guard: the previous
// handler, or the default action (reset and raised again; the signal is blocked while this handler
// runs, so it is delivered as soon as the handler returns).
void PassOn(int sig, siginfo_t* info, void* context) {
  const int index = IndexOf(sig);
  const struct sigaction& previous = g_previous[index];
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction) {
      previous.sa_sigaction(sig, info, context);
      return;
    }
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(sig);
    return;
  }
  // An ignored processor fault cannot be ignored (the instruction would fault again forever).
  signal(sig, SIG_DFL);
  raise(sig);
}

void OnFault(int sig, siginfo_t* info, void* context) {
  GuardFrame* frame = t_frame;
  // A positive code means the kernel raised it for the instruction that ran; sent signals have 0
  // or negative codes.
  if (frame && info && info->si_code > 0) {
    t_frame = frame->outer;
    siglongjmp(frame->jump, sig);
  }
  PassOn(sig, info, context);
}

void InstallHandlers() {
  std::lock_guard<std::mutex> guard(g_installLock);
  if (g_installed) return;
  struct sigaction action {};
  action.sa_sigaction = &OnFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &g_previous[i]);
  g_installed = true;
}

void EnsureAltStack() {
  if (t_altStack.memory) return;
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;  // it has one
  // Room for the handler and whatever the previous handler it passes a fault on to needs (a
  // sanitizer's report symbolizes on it).
  long minimum = sysconf(_SC_SIGSTKSZ);
  size_t size = 256 * 1024;
  if (minimum > 0 && size_t(minimum) > size) size = size_t(minimum);
  void* memory = std::malloc(size);
  if (!memory) return;
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = size;
  if (sigaltstack(&stack, nullptr) != 0) {
    std::free(memory);
    return;
  }
  t_altStack.memory = memory;
  t_altStack.size = size;
}

}  // namespace

GuardedFault RunGuarded(void (*call)(void* context), void* context) {
  InstallHandlers();
  EnsureAltStack();
  GuardFrame frame;
  frame.outer = t_frame;
  // The signal mask is saved with the jump buffer, so the jump out of a handler unblocks the signal.
  const int sig = sigsetjmp(frame.jump, 1);
  if (sig != 0) return FaultOf(sig);  // the handler has put t_frame back to frame.outer
  t_frame = &frame;
  call(context);
  t_frame = frame.outer;
  return GuardedFault::kNone;
}

void ReleaseCrashGuard() {
  std::lock_guard<std::mutex> guard(g_installLock);
  if (!g_installed) return;
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction current {};
    sigaction(kSignals[i], nullptr, &current);
    if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == &OnFault)
      sigaction(kSignals[i], &g_previous[i], nullptr);
  }
  g_installed = false;
}

}  // namespace platform

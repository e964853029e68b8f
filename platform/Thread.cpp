#include "platform/Thread.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/Wait.h"

namespace platform {

// Shared by the Thread object and the running thread, so that either may go first: a thread whose
// handle was destroyed from inside it still finds its state when it ends.
struct Thread::State {
  ThreadProc proc = nullptr;
  void* arg = nullptr;
  ThreadPriority prio = ThreadPriority::Normal;
  bool realTime = false;
  // A duplicate of the handle's eventfd, owned and closed by the thread: the handle's own descriptor
  // may already be closed when the thread signals its end.
  int endFd = -1;

  std::atomic<uint32_t> tid{0};
  std::atomic<unsigned> exitCode{kStillActive};
  std::atomic<bool> ended{false};

  std::mutex startLock;  // guards started
  std::condition_variable startCv;
  bool started = false;

  std::mutex joinLock;  // guards joinable, so that two Joins never join twice
  pthread_t handle{};
  bool joinable = false;
};

namespace {

// The nice value of each level (lower runs first).
constexpr int kNiceLowest = 10;
constexpr int kNiceBelowNormal = 5;
constexpr int kNiceNormal = 0;
constexpr int kNiceAboveNormal = -5;
constexpr int kNiceHighest = -10;
constexpr int kNiceTop = -20;  // the top of the nice range: as high as permitted

int NiceOf(ThreadPriority prio) {
  switch (prio) {
    case ThreadPriority::Lowest:
      return kNiceLowest;
    case ThreadPriority::BelowNormal:
      return kNiceBelowNormal;
    case ThreadPriority::Normal:
      return kNiceNormal;
    case ThreadPriority::AboveNormal:
      return kNiceAboveNormal;
    case ThreadPriority::Highest:
      return kNiceHighest;
    case ThreadPriority::TimeCritical:
      return kNiceTop;
  }
  return kNiceNormal;
}

// The SCHED_FIFO level of a time-critical thread: above every normal task, well below the kernel's
// interrupt threads (50), and within the RLIMIT_RTPRIO that an unprivileged user may have been given.
int FifoPriority() {
  int level = 10;
  rlimit limit;
  if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur > 0 &&
      limit.rlim_cur < static_cast<rlim_t>(level)) {
    level = static_cast<int>(limit.rlim_cur);
  }
  int lo = sched_get_priority_min(SCHED_FIFO), hi = sched_get_priority_max(SCHED_FIFO);
  return level < lo ? lo : level > hi ? hi : level;
}

bool ApplyPriority(pid_t tid, ThreadPriority prio, bool realTime) {
  if (prio == ThreadPriority::TimeCritical && realTime) {
    sched_param param{};
    param.sched_priority = FifoPriority();
    // Children forked by this thread start back at normal scheduling.
    if (sched_setscheduler(tid, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0) return true;
  }
  // Leave a real-time class first: a nice value means nothing to a SCHED_FIFO thread.
  int policy = sched_getscheduler(tid);
  if (policy < 0) return false;
  if ((policy & ~SCHED_RESET_ON_FORK) != SCHED_OTHER) {
    sched_param param{};
    if (sched_setscheduler(tid, SCHED_OTHER, &param) != 0) return false;
  }
  errno = 0;
  int current = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  if (current == -1 && errno != 0) return false;
  int target = NiceOf(prio);
  if (target >= current) return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), target) == 0;
  // Raising: try the target, then each level closer to where the thread is, and keep the first one
  // permitted. A thread that may not be raised at all stays where it is, without an error.
  for (int nice = target; nice < current; ++nice) {
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0) return true;
    if (errno != EACCES && errno != EPERM) return false;
  }
  return true;
}

// Threads that destroyed their own handle. Each runs on for a moment in the code of the library
// that started it (this file is linked into every library), so none may outlive that library's
// unload: the list's destructor runs inside the unload, before the code goes, and joins them.
class Orphans {
 public:
  void Add(pthread_t thread) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_threads.push_back(thread);
  }
  // Joins those that have ended.
  void Reap() {
    std::lock_guard<std::mutex> guard(m_lock);
    for (size_t i = 0; i < m_threads.size();) {
      if (pthread_tryjoin_np(m_threads[i], nullptr) == 0) {
        m_threads[i] = m_threads.back();
        m_threads.pop_back();
      } else {
        ++i;
      }
    }
  }
  ~Orphans() {
    std::vector<pthread_t> threads;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      threads.swap(m_threads);
    }
    for (pthread_t thread : threads) pthread_join(thread, nullptr);
  }

 private:
  std::mutex m_lock;
  std::vector<pthread_t> m_threads;
};

Orphans g_orphans;

}  // namespace

void* Thread::Main(void* raw) {
  std::shared_ptr<State>* handOver = static_cast<std::shared_ptr<State>*>(raw);
  std::shared_ptr<State> state = std::move(*handOver);
  delete handOver;

  state->tid = CurrentThreadId();
  ApplyPriority(static_cast<pid_t>(state->tid.load()), state->prio, state->realTime);
  {
    std::lock_guard<std::mutex> lock(state->startLock);
    state->started = true;
  }
  state->startCv.notify_all();

  unsigned code = state->proc(state->arg);

  state->exitCode = code;
  // Release: a waiter that sees `ended` (TryAcquire below) sees everything the thread wrote.
  state->ended.store(true, std::memory_order_release);
  // The handle is signalled last, so that a waiter woken by it sees the exit code.
  uint64_t one = 1;
  while (write(state->endFd, &one, sizeof one) < 0 && errno == EINTR) {
  }
  close(state->endFd);
  return nullptr;
}

// The handle of a thread is a manual-reset event that is never reset: it stays signalled once ended.
Thread::Thread() : Waitable(EventReset::Manual, EventStart::Unset) {}

std::unique_ptr<Thread> Thread::Start(ThreadProc proc, void* arg, ThreadPriority prio, bool realTime) {
  if (proc == nullptr) return nullptr;
  g_orphans.Reap();
  std::unique_ptr<Thread> thread(new Thread());
  if (thread->PollFd() < 0) return nullptr;

  auto state = std::make_shared<State>();
  state->proc = proc;
  state->arg = arg;
  state->prio = prio;
  state->realTime = realTime;
  state->endFd = fcntl(thread->PollFd(), F_DUPFD_CLOEXEC, 0);
  if (state->endFd < 0) return nullptr;

  auto* handOver = new std::shared_ptr<State>(state);
  int rc = pthread_create(&state->handle, nullptr, &Thread::Main, handOver);
  if (rc != 0) {
    close(state->endFd);
    delete handOver;
    return nullptr;
  }
  state->joinable = true;
  thread->m_state = state;

  // Wait until the thread has its id and priority, so that Id() and the priority hold from now on.
  std::unique_lock<std::mutex> lock(state->startLock);
  state->startCv.wait(lock, [&] { return state->started; });
  return thread;
}

bool Thread::Join(uint32_t timeoutMs) {
  if (CurrentThreadId() == Id()) return false;  // waiting for its own end would never end
  if (!WaitOne(*this, timeoutMs)) return false;
  std::lock_guard<std::mutex> lock(m_state->joinLock);
  if (m_state->joinable) {
    // The thread has signalled its end and is leaving Main: this join is short.
    pthread_join(m_state->handle, nullptr);
    m_state->joinable = false;
  }
  return true;
}

bool Thread::TryAcquire() {
  if (!Waitable::TryAcquire()) return false;
  (void)m_state->ended.load(std::memory_order_acquire);
  return true;
}

bool Thread::SetPriority(ThreadPriority prio, bool realTime) {
  if (HasEnded()) return false;
  return ApplyPriority(static_cast<pid_t>(Id()), prio, realTime);
}

uint32_t Thread::Id() const { return m_state->tid; }

bool Thread::HasEnded() const { return m_state->ended; }

unsigned Thread::ExitCode() const { return m_state->exitCode; }

int64_t Thread::CpuTimeNs() const {
  std::lock_guard<std::mutex> lock(m_state->joinLock);
  if (!m_state->joinable || m_state->ended) return -1;
  clockid_t clock;
  timespec used{};
  if (pthread_getcpuclockid(m_state->handle, &clock) != 0 || clock_gettime(clock, &used) != 0) return -1;
  return static_cast<int64_t>(used.tv_sec) * 1000000000 + used.tv_nsec;
}

Thread::~Thread() {
  if (!m_state) return;  // Start gave up before the thread existed
  std::lock_guard<std::mutex> lock(m_state->joinLock);
  if (!m_state->joinable) return;
  if (pthread_equal(pthread_self(), m_state->handle)) {
    g_orphans.Add(m_state->handle);
  } else {
    pthread_join(m_state->handle, nullptr);
  }
  m_state->joinable = false;
}

uint32_t CurrentThreadId() {
  thread_local uint32_t id = static_cast<uint32_t>(gettid());
  return id;
}

bool SetCurrentThreadPriority(ThreadPriority prio, bool realTime) {
  return ApplyPriority(static_cast<pid_t>(CurrentThreadId()), prio, realTime);
}

}  // namespace platform

#include "zml/markup/ThreadScratchSurface.h"

#include <mutex>
#include <set>

#include "surface/ISurface.h"
#include "zml/markup/MarkupServices.h"

namespace {

// One thread's surfaces. It lives in the thread's storage, so the thread's end destroys it and
// releases what it holds; the registry lets ReleaseAll reach the records of threads still running.
struct ThreadSurfaces;

std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}
std::set<ThreadSurfaces*>& Registry() {
  static std::set<ThreadSurfaces*> threads;
  return threads;
}

struct ThreadSurfaces {
  ISurface* surfaces[ThreadScratchSurface::kLists] = {};
  bool registered = false;

  ~ThreadSurfaces() {
    std::lock_guard<std::mutex> guard(RegistryLock());
    if (registered) Registry().erase(this);
    ReleaseLocked();
  }
  void ReleaseLocked() {
    for (ISurface*& s : surfaces) {
      if (s) s->Release();
      s = nullptr;
    }
  }
};

thread_local ThreadSurfaces t_surfaces;

}  // namespace

// Only this thread fills its own slots; ReleaseAll may empty them from another thread, so slots are
// read and written under the lock. The surface is made outside it: making one may call into the
// framework, which must not wait for this lock.
ISurface* ThreadScratchSurface::Get() const {
  if (m_list < 0 || m_list >= kLists) return nullptr;
  ThreadSurfaces& mine = t_surfaces;
  {
    std::lock_guard<std::mutex> guard(RegistryLock());
    if (mine.surfaces[m_list]) return mine.surfaces[m_list];
  }
  ISurface* made = markup_services::NewSurface().Detach();
  if (!made) return nullptr;
  std::lock_guard<std::mutex> guard(RegistryLock());
  mine.surfaces[m_list] = made;
  if (!mine.registered) {
    Registry().insert(&mine);
    mine.registered = true;
  }
  return made;
}

void ThreadScratchSurface::ReleaseAll() {
  std::lock_guard<std::mutex> guard(RegistryLock());
  for (ThreadSurfaces* t : Registry()) t->ReleaseLocked();
}

int ThreadScratchSurface::SurfaceCount() {
  std::lock_guard<std::mutex> guard(RegistryLock());
  int n = 0;
  for (ThreadSurfaces* t : Registry())
    for (ISurface* s : t->surfaces) n += s != nullptr ? 1 : 0;
  return n;
}

// A library whose thread lets go of its own handle and then goes on running this library's code
// for a while: unloading the library must wait for the thread to be gone.

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/Thread.h"

namespace {

struct Run {
  std::unique_ptr<platform::Thread> handle;
  std::atomic<bool> handedOver{false};
  std::atomic<bool>* letGo = nullptr;
  std::atomic<bool>* done = nullptr;
};

unsigned Body(void* raw) {
  Run* run = static_cast<Run*>(raw);
  while (!run->handedOver.load()) std::this_thread::yield();
  std::atomic<bool>* letGo = run->letGo;
  std::atomic<bool>* done = run->done;
  delete run;  // the thread's own handle goes here, on the thread
  letGo->store(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // still in this library's code
  done->store(true);
  return 0;
}

}  // namespace

// Starts the thread; *letGo becomes true once it has destroyed its own handle, *done just before
// it ends.
extern "C" __attribute__((visibility("default"))) bool zb_test_start_orphan(std::atomic<bool>* letGo,
                                                                            std::atomic<bool>* done) {
  Run* run = new Run;
  run->letGo = letGo;
  run->done = done;
  run->handle = platform::Thread::Start(&Body, run);
  if (!run->handle) {
    delete run;
    return false;
  }
  run->handedOver = true;
  return true;
}

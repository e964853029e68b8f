// The lifetime rule of sinks, kept by the registration lists: a removal made
// while the sink is being called on another thread waits for that call to
// end, no call reaches the sink after the removal, and a removal from inside
// the sink's own Notify does not wait for itself.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "audio/system/modulebase/CallbackList.h"
#include "framework/foundation/BasicErrors.h"
#include "testsupport/Latch.h"
#include "testsupport/audio/RecordingListener.h"

namespace {

using testsupport::Latch;
using testsupport::RecordingListener;

constexpr intptr_t kContext = 7;

// One kind of list behind the three steps the rule speaks of.
struct ListCase {
  const char* name;
  std::function<int(ICallbackSink*)> add;
  std::function<void()> deliver;  // to every sink it holds, on the caller's thread
  std::function<int(ICallbackSink*)> remove;
  int removedWhileCalled;  // the removal's answer while its sink is being called
};

class CallbackListTest : public ::testing::Test {
 protected:
  std::vector<ListCase> Cases() {
    return {
        {"callbacks", [&](ICallbackSink* s) { return callbacks.Register(s, kContext); },
         [&] { callbacks.NotifyAll(nullptr, kNotifyEnded, 0); },
         [&](ICallbackSink* s) { return callbacks.Unregister(s, kContext); }, kOk},
        // Fire takes the event off the list before it calls the sink: the
        // removal finds nothing, and still waits.
        {"timed events", [&](ICallbackSink* s) { return timed.Add(s, 1, 2.0, kContext); },
         [&] { timed.FireAll(nullptr); }, [&](ICallbackSink* s) { return timed.Remove(s, kContext); }, kErrNotFound},
    };
  }
  CallbackList callbacks;
  TimedEventList timed;
};

TEST_F(CallbackListTest, ARemovalWaitsForTheCallInProgressAndIsTheLastWord) {
  for (const ListCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    QorPtr<RecordingListener> sink = RecordingListener::Make();
    Latch entered, release;
    sink->onNotify = [&] {
      entered.Open();
      release.Wait();
    };
    ASSERT_EQ(kOk, c.add(sink.Get()));
    std::thread deliverer(c.deliver);
    entered.Wait();
    std::atomic<bool> removed{false};
    int answer = kErrUnknown;
    std::thread remover([&] {
      answer = c.remove(sink.Get());
      removed = true;
    });
    // The removal cannot end while Notify runs; the pause only gives a
    // removal that did not wait the time to show it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(removed.load());
    release.Open();
    remover.join();
    deliverer.join();
    EXPECT_EQ(c.removedWhileCalled, answer);
    sink->onNotify = nullptr;
    c.deliver();
    EXPECT_EQ(1u, sink->Codes().size());  // nothing after the removal
  }
}

TEST_F(CallbackListTest, ASinkMayRemoveItselfFromItsOwnNotify) {
  for (const ListCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    QorPtr<RecordingListener> sink = RecordingListener::Make();
    int answer = kErrUnknown;
    sink->onNotify = [&] { answer = c.remove(sink.Get()); };
    ASSERT_EQ(kOk, c.add(sink.Get()));
    c.deliver();  // returns: the removal on the delivering thread does not wait for itself
    EXPECT_EQ(c.removedWhileCalled, answer);
    c.deliver();
    EXPECT_EQ(1u, sink->Codes().size());
  }
}

}  // namespace

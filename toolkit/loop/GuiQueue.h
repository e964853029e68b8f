// GuiQueue: the first-in, first-out queue of items posted to the GUI thread, with the handle that
// wakes the GUI loop while items wait.
//
// Items: a call of a function with its argument, a request to quit the loop with a code, or a
// numbered message with two parameters for the application.
//
// Threading: any thread posts; the GUI thread takes. Items are taken in the order they were posted.
//
// The items wait in a ring that only grows: window threads post to it on every pass, and a queue
// that has reached its size posts and takes without allocating.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/Event.h"

enum class PostedKind { Call, Quit, Message };

struct PostedItem {
  PostedKind kind;
  void (*call)(void* arg);  // Call
  void* arg;                // Call
  int32_t code;             // Quit
  uint32_t message;         // Message
  uintptr_t first;          // Message
  uintptr_t second;         // Message
};

class GuiQueue {
 public:
  GuiQueue() : m_wake(platform::EventReset::Manual) {}

  // False when memory ran out.
  bool Post(const PostedItem& item);
  // The oldest item; false when none waits.
  bool Take(PostedItem* item);
  // Signalled while items wait.
  platform::Waitable* Wake() { return &m_wake; }

 private:
  std::mutex m_lock;
  std::vector<PostedItem> m_ring;  // m_count items from m_head on, wrapping
  size_t m_head = 0;
  size_t m_count = 0;
  platform::Event m_wake;
};

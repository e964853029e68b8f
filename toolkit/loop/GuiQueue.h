// GuiQueue: the first-in, first-out queue of items posted to the GUI thread, with the handle that
// wakes the GUI loop while items wait.
//
// Items: a call of a function with its argument, a request to quit the loop with a code, or a
// numbered message with two parameters for the application.
//
// Threading: any thread posts; the GUI thread takes. Items are taken in the order they were posted.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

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
  std::deque<PostedItem> m_items;
  platform::Event m_wake;
};

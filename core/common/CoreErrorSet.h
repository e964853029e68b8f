// CoreErrorSet: one of the core's own error sets ("Zimbrel Playlist Control",
// "Zimbrel Audio Player Control"). Its texts come from the X-macro list that
// also makes its enum of positions, so codes and texts cannot drift; it is
// registered with the framework's error registry under its name, which gives
// the set its block of codes (a set already known keeps its codes): the code
// of position n is the set's base minus n.
//
// Threading: any thread; the base is kept atomically. Before a registration
// has succeeded (no framework bound) the codes come from a private block far
// below every registered one, so they stay negative and distinct.
#pragma once

#include <atomic>

class CoreErrorSet {
 public:
  // privateBlock: which private block the set uses until it is registered.
  constexpr CoreErrorSet(const char* name, const char* const* texts, int count, int privateBlock)
      : m_name(name), m_texts(texts), m_count(count), m_privateBase(-(1 << 24) - 256 * privateBlock) {}

  // Registers the set (every object that answers its codes does so when it is
  // made).
  void Register();
  int Code(int position) const;
  // The text of a code of the set; null for another code.
  const char* TextOf(int code) const;
  const char* Name() const { return m_name; }
  int Count() const { return m_count; }

 private:
  const char* m_name;
  const char* const* m_texts;
  int m_count;
  int m_privateBase;
  std::atomic<int> m_base{0};
};

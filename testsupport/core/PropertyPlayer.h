// PropertyPlayer: a StubPlayer that answers the properties a test gives it (integers, reals, texts
// by name, compared without regard to case) and its play state, for code that watches a player
// through its properties: the visual host reads "heardbytes", "instanceid", "streamtime" and the
// titles. A name given only as a real is also answered as an integer (truncated, saturated), as
// the chain's properties are; a name given as an integer only is not answered as a real. Counted
// atomically for the balance a test checks; never deleted by its count.
//
// Threading: any thread; one lock around the values.
#pragma once

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "testsupport/TestSupport.h"
#include "testsupport/core/StubPlayer.h"

namespace testsupport {

class PropertyPlayer : public StubPlayer {
 public:
  int AddRef() override { return ++refs; }
  int Release() override { return --refs; }

  // The player's own SetInt stays callable beside the test's.
  using StubPlayer::SetInt;
  void SetInt(const std::string& name, int32_t value) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_ints[Key(name)] = value;
  }
  void SetReal(const std::string& name, double value) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_reals[Key(name)] = value;
  }
  void SetText(const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_texts[Key(name)] = value;
  }
  void Forget(const std::string& name) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_ints.erase(Key(name));
    m_reals.erase(Key(name));
    m_texts.erase(Key(name));
  }
  void SetState(int32_t state) { m_state = state; }

  int GetInt(Name name, int32_t* out) override {
    std::lock_guard<std::mutex> guard(m_lock);
    const std::string key = KeyOf(name);
    auto i = m_ints.find(key);
    if (i != m_ints.end()) {
      *out = i->second;
      return kOk;
    }
    auto r = m_reals.find(key);
    if (r == m_reals.end()) return kErrNotFound;
    *out = int32_t(std::clamp(r->second, -2147483648.0, 2147483647.0));
    return kOk;
  }
  int GetDouble(Name name, double* out) override {
    std::lock_guard<std::mutex> guard(m_lock);
    auto r = m_reals.find(KeyOf(name));
    if (r == m_reals.end()) return kErrNotFound;
    *out = r->second;
    return kOk;
  }
  int GetString(Name name, Text* out) override {
    std::lock_guard<std::mutex> guard(m_lock);
    auto t = m_texts.find(KeyOf(name));
    if (t == m_texts.end()) return kErrNotFound;
    out->AssignA(t->second.c_str());
    return kOk;
  }
  int GetInfo(PlayerStatus* out) override {
    *out = PlayerStatus();
    out->state = m_state;
    return kOk;
  }

  std::atomic<int> refs{0};

 private:
  static std::string Key(std::string name) {
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    return name;
  }
  static std::string KeyOf(Name name) {
    Text text;
    text.AssignW(name);
    return Key(Narrow(text));
  }

  std::mutex m_lock;
  std::map<std::string, int32_t> m_ints;
  std::map<std::string, double> m_reals;
  std::map<std::string, std::string> m_texts;
  std::atomic<int32_t> m_state{kChainPlaying};
};

}  // namespace testsupport

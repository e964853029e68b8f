// CommandPlayer: a PropertyPlayer that records the commands it is given (Play, Stop, Next, Previous
// as the words "play", "stop", "next", "previous", in order) and keeps a volume (0.5 at first)
// that GetVolume and SetVolume read and write, for code that drives a player from keys.
//
// Threading: any thread; one lock around the log and the volume.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "testsupport/core/PropertyPlayer.h"

namespace testsupport {

class CommandPlayer : public PropertyPlayer {
 public:
  int Play(PlayerCall) override { return Record("play"); }
  int Stop(PlayerCall) override { return Record("stop"); }
  int Next(PlayerCall) override { return Record("next"); }
  int Previous(PlayerCall) override { return Record("previous"); }
  int GetVolume(double* out) override {
    std::lock_guard<std::mutex> guard(m_commandLock);
    *out = m_volume;
    return kOk;
  }
  int SetVolume(double volume) override {
    std::lock_guard<std::mutex> guard(m_commandLock);
    m_volume = volume;
    return kOk;
  }

  std::vector<std::string> Commands() {
    std::lock_guard<std::mutex> guard(m_commandLock);
    return m_commands;
  }
  double Volume() {
    std::lock_guard<std::mutex> guard(m_commandLock);
    return m_volume;
  }

 private:
  int Record(const char* command) {
    std::lock_guard<std::mutex> guard(m_commandLock);
    m_commands.push_back(command);
    return kOk;
  }

  std::mutex m_commandLock;
  std::vector<std::string> m_commands;
  double m_volume = 0.5;
};

}  // namespace testsupport

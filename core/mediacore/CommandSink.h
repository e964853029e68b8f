// CommandSink: the media core's sink for command messages
// (ICoreCommandSink.h), and the reading of a message's strings.
#pragma once

#include <cstdint>
#include <vector>

#include "core/mediacore/ICoreCommandSink.h"
#include "framework/foundation/QorObject.h"
#include "framework/foundation/TString.h"

// The strings of a command message, command first. False for a message of
// another type, a payload length beyond kMaxCommandPayload or a string that
// does not fit inside the payload; out then holds the strings read before.
bool ReadCommandStrings(const uint8_t* message, std::vector<TString<unsigned short>>* out);

class CommandSink final : public QorObject<CommandSink, ICoreCommandSink> {
 public:
  static constexpr Face kFaces[] = {Face::Of<ICoreCommandSink>(IID_CoreCommandSink)};

  CommandSink(int32_t id, int32_t flag) : m_id(id), m_flag(flag) {}

  int HandleMessage(const void* message) override;
  int Reserved4() override { return kErrNotImplemented; }
  int FreeBlock(void* block) override;

  int32_t Id() const { return m_id; }
  int32_t Flag() const { return m_flag; }

 private:
  // Kept, not interpreted: no part of the system gives them a meaning.
  int32_t m_id;
  int32_t m_flag;
};

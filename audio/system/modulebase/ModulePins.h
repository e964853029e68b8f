// The pins of a module: plain tables that forward to their module (PinOwner).
// A module without inputs (or outputs) never hands out that pin, so the
// defaults answer kErrNotFound.
#pragma once

#include <cstdint>

#include "audio/system/contract/IAudioModule.h"
#include "framework/foundation/BasicErrors.h"

class PinOwner {
 public:
  virtual IAudioModule* PinModule() = 0;
  // Unlike the other defaults, this one accepts whatever upstream it is given, with both values 0.
  // ModuleInputPin::CanHandle passes the addresses of locals, so through a pin neither pointer is
  // null.
  virtual int InputCanHandle(IAudioOutputPin*, uint32_t* s1, uint32_t* s2) {
    *s1 = *s2 = 0;
    return kOk;
  }
  virtual int InputConnect(IAudioOutputPin*) { return kErrNotFound; }
  virtual int OutputGetPacket(AudioPacket**) { return kErrNotFound; }
  virtual int OutputGetFormats(AudioFormatList*) { return kErrNotFound; }
  virtual int OutputSetFormat(AudioFormat*) { return kErrNotFound; }
  virtual int OutputConnect(IAudioInputPin*) { return kErrNotFound; }

 protected:
  // Protected and not virtual, so nobody can delete a module through a PinOwner pointer.
  ~PinOwner() = default;
};

class ModuleInputPin final : public IAudioInputPin {
 public:
  explicit ModuleInputPin(PinOwner* owner) : m_owner(owner) {}
  int GetName(TString<unsigned short>* out) override;
  int CanHandle(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2) override;
  // Passed on without a check, so an override of InputConnect has to deal with a null upstream
  // itself.
  int Connect(IAudioOutputPin* upstream) override { return m_owner->InputConnect(upstream); }
  int GetModule(IAudioModule** out) override;

 private:
  // Not owned and used without a null check: the owner must be valid whenever the pin is called.
  PinOwner* m_owner;
};

class ModuleOutputPin final : public IAudioOutputPin {
 public:
  explicit ModuleOutputPin(PinOwner* owner) : m_owner(owner) {}
  int GetName(TString<unsigned short>* out) override;
  int GetPacket(AudioPacket** holder) override;
  int GetFormats(AudioFormatList* list) override;
  // The format is not checked here, unlike the list in GetFormats.
  int SetFormat(AudioFormat* format) override { return m_owner->OutputSetFormat(format); }
  int Connect(IAudioInputPin* downstream) override { return m_owner->OutputConnect(downstream); }
  int GetModule(IAudioModule** out) override;

 private:
  PinOwner* m_owner;
};

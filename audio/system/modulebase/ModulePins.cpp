/*
 * Answers the pin calls that need a null check or a fixed name, and forwards the others to the
 * module through m_owner.
 */
#include "audio/system/modulebase/ModulePins.h"

int ModuleInputPin::GetName(TString<unsigned short>* out) {
  return out && out->Assign(W(u"input")) ? kOk : kErrInvalidParameter;
}

int ModuleInputPin::CanHandle(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2) {
  // The owner's default writes through both pointers, while a caller may pass null for either, so
  // locals take the values. They start at 0 in case an override leaves them unset.
  uint32_t a = 0, b = 0;
  int rc = m_owner->InputCanHandle(upstream, &a, &b);
  if (s1) *s1 = a;
  if (s2) *s2 = b;
  return rc;
}

int ModuleInputPin::GetModule(IAudioModule** out) {
  if (!out) return kErrInvalidParameter;
  *out = m_owner->PinModule();
  return kOk;
}

int ModuleOutputPin::GetName(TString<unsigned short>* out) {
  return out && out->Assign(W(u"output")) ? kOk : kErrInvalidParameter;
}

int ModuleOutputPin::GetPacket(AudioPacket** holder) {
  return holder ? m_owner->OutputGetPacket(holder) : kErrInvalidParameter;
}

int ModuleOutputPin::GetFormats(AudioFormatList* list) {
  return list ? m_owner->OutputGetFormats(list) : kErrInvalidParameter;
}

int ModuleOutputPin::GetModule(IAudioModule** out) {
  if (!out) return kErrInvalidParameter;
  *out = m_owner->PinModule();
  return kOk;
}

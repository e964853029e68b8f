// What another deliverable needs of the pitch, amplification and balance
// filter of zb2_audio_dsps.so: the class ID (also the class of its script
// control object, made when the class is created with IDspControl), the
// identifier of its own face and the filter message that makes a running
// filter read its settings again.
//
//   QorClient::CreateInstance(CLSID_PitchAmpBal, IID_AudioModule, &module, nullptr);
//   settings->SendMessage(W(kPitchAmpBalReloadSettings), 0);
//
// IPitchAmpBalModule has exactly the IAudioModule slots: the filter answers
// IID_PitchAmpBalModule with its IAudioModule face.
//
// Settings (the section "PitchAmpBal" below a chain's preference position):
// "pitch" and "amplification" (doubles, 0.125 to 8.0) and "balance" (a double,
// -1.0 left only to 1.0 right only).
#pragma once

#include "audio/system/contract/IAudioModule.h"

// {3ADD11D2-055A-4FF3-90D0-C74AFF209746}
inline constexpr Guid CLSID_PitchAmpBal = {
    0x3ADD11D2, 0x055A, 0x4FF3, {0x90, 0xD0, 0xC7, 0x4A, 0xFF, 0x20, 0x97, 0x46}};
// {6660B442-2081-4C3B-BD30-1954B3F5F5AC}
inline constexpr Guid IID_PitchAmpBalModule = {
    0x6660B442, 0x2081, 0x4C3B, {0xBD, 0x30, 0x19, 0x54, 0xB3, 0xF5, 0xF5, 0xAC}};

inline constexpr char16_t kPitchAmpBalReloadSettings[] = u"PitchAmpBalReloadSettings";

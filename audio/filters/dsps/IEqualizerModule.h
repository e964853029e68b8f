// What another deliverable needs of the equalizer of zb2_audio_dsps.so: the
// class ID (also the class of its script control object, made when the class
// is created with IDspControl), the identifier of its own face and the filter
// message that makes a running equalizer read its settings again.
//
//   QorClient::CreateInstance(CLSID_Equalizer, IID_AudioModule, &module, nullptr);
//   settings->SendMessage(W(kEqualizerReloadSettings), 0);
//
// IEqualizerModule has exactly the IAudioModule slots: the equalizer answers
// IID_EqualizerModule with its IAudioModule face.
//
// Settings (the section "Equalizer" below a chain's preference position):
// "NumBands" (long), "BandWidth", "Frequency" and "Gain" (lists of doubles, one
// value per band, band 0 the lowest).
#pragma once

#include "audio/system/contract/IAudioModule.h"

// {C00E6A0E-7305-4785-AC30-31C5A0904EAD}
inline constexpr Guid CLSID_Equalizer = {0xC00E6A0E, 0x7305, 0x4785, {0xAC, 0x30, 0x31, 0xC5, 0xA0, 0x90, 0x4E, 0xAD}};
// {1B2EFB18-DC54-4C1E-8555-C5AC1194D8B1}
inline constexpr Guid IID_EqualizerModule = {
    0x1B2EFB18, 0xDC54, 0x4C1E, {0x85, 0x55, 0xC5, 0xAC, 0x11, 0x94, 0xD8, 0xB1}};

inline constexpr char16_t kEqualizerReloadSettings[] = u"EqualizerReloadSettings";

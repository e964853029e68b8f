// The texts the control objects report and answer, as skins have always seen
// them (spelling included).
#pragma once

namespace dsp_texts {

// Results.
inline constexpr char16_t kSet[] = u"set";
inline constexpr char16_t kReset[] = u"reset";
inline constexpr char16_t kRegistered[] = u"registered";
inline constexpr char16_t kUnregistered[] = u"unregistered";
// The argument of "eqchanged": whether the layout changed or only gains.
inline constexpr char16_t kLayoutChanged[] = u"true";
inline constexpr char16_t kGainsChanged[] = u"false";

// Events.
inline constexpr char16_t kEqChanged[] = u"eqchanged";
inline constexpr char16_t kValChanged[] = u"valchanged";

// Reports of the equalizer's methods.
inline constexpr char16_t kBadBandCount[] = u"Valid number of EQ bands is 1-200.";
// Says 200, the limit SetEQData shares with SetNumBands (kMaxControlBands).
inline constexpr char16_t kBadEqDataCount[] = u"Invalid number of bands. Must be between 1 and 200.";
inline constexpr char16_t kBadEqData[] = u"EQ data is not in a valid format. Must be the same format as GetEQData returns.";
inline constexpr char16_t kSetEqDataFailed[] = u"Unable to set the EQ data - ";
inline constexpr char16_t kGetGainFailed[] = u"Unable to get band gain - band number out of range.";
inline constexpr char16_t kSetGainFailed[] = u"Unable to set band gain - ";
// Both controls report a failed unregistration with the equalizer's text.
inline constexpr char16_t kCallbackFailed[] = u"Error registering equalizer callback.";
// Reports of the pitch, amplification and balance methods.
inline constexpr char16_t kOutOfRange[] = u"Value is out of range.";

// The error text of a code the registry does not know.
inline constexpr char kUnknownError[] = "unknown error";

// The script language's own reports, for the cases it shares with these
// methods.
inline constexpr char16_t kObjectGone[] = u"Attatched object no longer exists.";

}  // namespace dsp_texts

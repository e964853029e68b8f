// TitleFormat: the template language that turns a player's state, a
// playlist entry, a time value or a player's stream information into display
// text (title lines, time displays, seek read-outs, writers' file names).
//
//   %(name)                  the value of a variable
//   %?(name){then}{else}     a conditional (the else part may be left out);
//                            a value is false when it is empty or begins with
//                            a number whose value is 0
//   %{  %}                   literal braces
//   tab                      lays a template out; never copied
//
// One expander serves four variable sets, each reading its own record: the
// title set (PlayerStatus), the time set (TimeInfo), the title-and-time set
// (TitleTimeInfo) and the info set (an IPlayer, asked for its chain's
// properties). FormatTrackNumber is not a template: it reads a printf-style
// width ("03") and prints the current track number.
//
// Threading: no state; any thread may expand at any time (the info set calls
// into the player, which guards its chain itself).
#pragma once

#include <cstdint>

#include "core/player/IPlayer.h"
#include "framework/foundation/TString.h"

// The class characters of a time value (skin fonts draw them as symbols).
constexpr unsigned short kTimeClassElapsed = 0xE000;
constexpr unsigned short kTimeClassRemaining = 0xE001;
constexpr unsigned short kTimeClassTotal = 0xE002;

// The record of the time set; durationType holds DurationType's codes.
struct TimeInfo {
  double seconds = 0.0;
  unsigned short classChar = kTimeClassElapsed;
  int32_t durationType = static_cast<int32_t>(DurationType::kVerified);
};

// The record of the title-and-time set.
struct TitleTimeInfo {
  PlayerStatus status;
  TimeInfo time;
};

namespace TitleFormat {

// A variable set: how one kind of record answers a variable's name. The name
// is as written in the template (some variables look at the case of its
// first letter). Unknown names give the empty text; a resolver never fails.
using Resolver = void (*)(const void* record, const TString<unsigned short>& name, TString<unsigned short>* out);
struct VariableSet {
  Resolver resolve;
};

void ResolveTitleVariable(const void* status, const TString<unsigned short>& name, TString<unsigned short>* out);
void ResolveTimeVariable(const void* time, const TString<unsigned short>& name, TString<unsigned short>* out);
void ResolveTitleTimeVariable(const void* info, const TString<unsigned short>& name, TString<unsigned short>* out);
void ResolveInfoVariable(const void* player, const TString<unsigned short>& name, TString<unsigned short>* out);

inline constexpr VariableSet kTitleSet{&ResolveTitleVariable};          // record: const PlayerStatus*
inline constexpr VariableSet kTimeSet{&ResolveTimeVariable};            // record: const TimeInfo*
inline constexpr VariableSet kTitleTimeSet{&ResolveTitleTimeVariable};  // record: const TitleTimeInfo*
inline constexpr VariableSet kInfoSet{&ResolveInfoVariable};            // record: IPlayer*

// Expands the template over the record into *out. False, with *out left
// empty, when the template is invalid (checked whole, unselected parts
// included): a "%" not followed (after an optional "?" and blanks or tabs)
// by "(", "{" or "}", a name no ")" closes, a conditional whose ")" is not
// followed by "{", or a conditional still open at the end.
bool Expand(const TString<unsigned short>& templ, const VariableSet& set, const void* record,
            TString<unsigned short>* out);

// The truth rule of conditionals.
bool IsTrue(const TString<unsigned short>& value);

// The track number (index + 1, 0 for an empty playlist) printed by a width
// specification: an optional "0" (zero padding), an optional digit N from 1
// to 9 (width; the number is taken modulo 10^N); the rest is ignored.
TString<unsigned short> FormatTrackNumber(const TString<unsigned short>& spec, const PlayerStatus& status);

}  // namespace TitleFormat

// The forms in which the player's script objects hand values to scripts and
// read them back: UIDs "%#08x" (read as a decimal number, or hexadecimal
// after "0x"), counts and versions "%u", indexes "%d", reals "%g", truth
// values "true" and "false"; results built of named members; and the script
// form of an entry's record (PlaylistItemInfo), which the player's GetInfo
// and the playlist's methods and events share:
//
//   uid, url, title, artist, duration, duration_type, then one member per
//   token (named by the token), in that order
//
// A field the record lacks is an empty text (duration_type
// "duration_unknown"). The entry's texts (URL, title, artist, tokens) come
// from files and streams: they carry the outside mark, so a script never runs
// them and never takes them for an object's handle.
//
// Threading: no state; the values are the caller's, read and written on the
// script's thread (or the thread that fires an event with them).
#pragma once

#include <cstdarg>
#include <cstdint>

#include "core/playlist/PlaylistChange.h"
#include "core/playlist/PlaylistItemInfo.h"
#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"

class IScriptData;
class IScriptObject;

namespace core_script {

using Text = TString<unsigned short>;

Text UidText(PlaylistUID uid);
Text UnsignedText(uint32_t value);
Text IntText(int32_t value);
Text RealText(double value);
const char16_t* TruthText(bool value);

// A new empty data value, counted; null without the markup module.
QorPtr<IScriptObject> NewValue();
// A new element of value: named name (unnamed for null), with the text and
// its marks; its data face, or null when it could not be made.
IScriptData* AppendText(IScriptData* value, const char16_t* name, const Text& text, uint32_t marks = 0);
// A new empty element named name, to receive members of its own.
IScriptData* AppendValue(IScriptData* value, const char16_t* name);

// A UID from a scalar value; false for an array or a text that does not
// begin with a number.
bool ReadUid(IScriptObject* value, PlaylistUID* out);
// The UIDs of a value: one per element of an array, else the value's own.
bool ReadUids(IScriptObject* value, PlaylistUIDList* out);

// "duration_estimate", "duration_verified", "duration_unknown",
// "duration_infinite" for the types 1-4; "" for any other value.
const char16_t* DurationTypeName(uint32_t type);
// Appends the record's script form to value as its members.
void ItemInfoToScript(const PlaylistItemInfo& info, IScriptData* value);
// Reads a record from the members of value (names compared without regard
// to case): url, title, artist; duration when it reads as a number;
// duration_type by its name; any other member a token (a token of the same
// name, without regard to case, takes the new value), which sets the tokens'
// presence bit. Members that are arrays, and unnamed ones, are passed over;
// the presence bits start cleared.
void ItemInfoFromScript(IScriptData* value, PlaylistItemInfo* info);

}  // namespace core_script

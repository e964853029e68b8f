/*
 * Turns numbers, UIDs and playlist records into script values and reads them back. NewValue makes
 * an empty value, AppendValue and AppendText grow it element by element, and the small text
 * functions supply the number formats. ItemInfoToScript builds a record's members from these
 * pieces, while ItemInfoFromScript walks a value's members and sorts them into fields and tokens
 * by name. The code keeps no state between calls.
 */
#include "core/scriptobjects/ScriptValueForms.h"

#include "core/scriptobjects/ScriptMethods.h"

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/PathUtils.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/ScriptValueReaders.h"
#include "framework/foundation/TextCompare.h"
#include "zml/IZmlModule.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptObject.h"

namespace core_script {

namespace {

// The script names of the duration types, by type (0 has none).
constexpr const char16_t* kDurationTypeNames[] = {u"", u"duration_estimate", u"duration_verified", u"duration_unknown",
                                                  u"duration_infinite"};
// Counts the empty entry at index 0 too: five entries, so the valid types are 1 to 4.
constexpr uint32_t kDurationTypes = sizeof(kDurationTypeNames) / sizeof(kDurationTypeNames[0]);

bool Is(const Text& text, const char* name) { return CompareTextWithA(text, name, TextCase::Ignore) == 0; }

// The type a script names, or kNone for a word that names none.
DurationType DurationTypeOf(const Text& text) {
  // Starting at 1 keeps an empty text from matching the empty name at index 0; it falls through to
  // kNone.
  for (uint32_t type = 1; type < kDurationTypes; ++type) {
    Text name(W(kDurationTypeNames[type]));
    if (CompareTextW(text.Chars(), name.Chars(), false) == 0) return DurationType(type);
  }
  return DurationType::kNone;
}

Text Formatted(const char16_t* format, ...) {
  Text text;
  va_list args;
  va_start(args, format);
  text.FormatV(W(format), args);
  va_end(args);
  return text;
}

}  // namespace

// By printf rules the width of 8 includes the "0x" prefix, so 31 gives "0x00001f". A larger UID
// widens the text rather than being cut, and 0 gets no prefix: "00000000".
Text UidText(PlaylistUID uid) { return Formatted(u"%#08x", uid); }
Text UnsignedText(uint32_t value) { return Formatted(u"%u", value); }
Text IntText(int32_t value) { return Formatted(u"%d", value); }
// "%g" keeps six significant digits: 245.1234 becomes "245.123" and 1234567 becomes "1.23457e+06".
Text RealText(double value) { return Formatted(u"%g", value); }
const char16_t* TruthText(bool value) { return value ? u"true" : u"false"; }

QorPtr<IScriptObject> NewValue() {
  void* made = nullptr;
  if (QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptDataObject, &made, nullptr) != kOk)
    return QorPtr<IScriptObject>();
  return QorPtr<IScriptObject>(static_cast<IScriptObject*>(made));
}

// A null value adds nothing, so a caller may pass on the result of an earlier append without
// checking it. A null name leaves the element unnamed.
IScriptData* AppendValue(IScriptData* value, const char16_t* name) {
  IScriptObject* element = value ? value->AddElement() : nullptr;
  if (element && name) element->SetName(Text(W(name)));
  return DataOf(element);
}

IScriptData* AppendText(IScriptData* value, const char16_t* name, const Text& text, uint32_t marks) {
  IScriptData* element = AppendValue(value, name);
  // The element has already joined value when SetText fails, so a null answer does not mean that
  // value is unchanged.
  if (!element || !element->SetText(text)) return nullptr;
  // The new marks are added to those the element already has, not put in their place.
  if (marks) element->SetMarks(element->GetMarks() | marks);
  return element;
}

bool ReadUid(IScriptObject* value, PlaylistUID* out) { return ScriptValue::ReadUnsigneds(out, value, 1); }

bool ReadUids(IScriptObject* value, PlaylistUIDList* out) {
  IScriptData* data = DataOf(value);
  if (!data) return false;
  if (!data->IsArray()) {
    PlaylistUID uid = kNoUID;
    return ReadUid(value, &uid) && out->Append(uid);
  }
  for (int i = 0; i < data->GetCount(); ++i) {
    PlaylistUID uid = kNoUID;
    // Stops at the first element that does not read, but UIDs appended before it stay in out: "4",
    // "x", "6" answers false and leaves 4 there. A caller should use the list only on true.
    if (!ReadUid(data->GetElement(i), &uid) || !out->Append(uid)) return false;
  }
  return true;
}

const char16_t* DurationTypeName(uint32_t type) { return type < kDurationTypes ? kDurationTypeNames[type] : u""; }

void ItemInfoToScript(const PlaylistItemInfo& info, IScriptData* value) {
  AppendText(value, u"uid", UidText(info.uid));
  AppendText(value, u"url", info.Has(kItemHasUrl) ? info.url : Text(), kScriptMarkOutside);
  AppendText(value, u"title", info.Has(kItemHasTitle) ? info.title : Text(), kScriptMarkOutside);
  AppendText(value, u"artist", info.Has(kItemHasArtist) ? info.artist : Text(), kScriptMarkOutside);
  AppendText(value, u"duration", info.Has(kItemHasDuration) ? RealText(info.duration) : Text());
  // A missing type becomes kUnknown and so still gets a name; a present type outside 1 to 4 gives
  // an empty text.
  const uint32_t type = info.Has(kItemHasDurationType) ? static_cast<uint32_t>(info.GetDurationType())
                                                       : static_cast<uint32_t>(DurationType::kUnknown);
  AppendText(value, u"duration_type", Text(W(DurationTypeName(type))));
  for (const TStringPair& token : info.tokens) {
    IScriptData* element = AppendText(value, nullptr, token.value, kScriptMarkOutside);
    // The name is set afterwards because AppendText takes a char16_t pointer, while the token
    // holds its name as a string object.
    if (element) element->GetScriptObject()->SetName(token.name);
  }
}

void ItemInfoFromScript(IScriptData* value, PlaylistItemInfo* info) {
  // Done before the check below, so a null or scalar value leaves a record with no field marked
  // present. Only the flags are cleared: tokens already in the record stay and can be matched by
  // name further down.
  info->flags &= ~static_cast<uint32_t>(kItemPresenceMask);
  if (!value || !value->IsArray()) return;
  for (int i = 0; i < value->GetCount(); ++i) {
    IScriptObject* member = value->GetElement(i);
    IScriptData* data = DataOf(member);
    if (!data || data->IsArray()) continue;
    Text name, text;
    member->GetName(name);
    if (name.IsEmpty()) continue;
    data->GetText(text);
    if (Is(name, "url")) {
      info->SetUrl(text);
    } else if (Is(name, "title")) {
      info->SetTitle(text);
    } else if (Is(name, "artist")) {
      info->SetArtist(text);
    } else if (Is(name, "duration")) {
      double seconds = 0;
      // A text that does not read as a number leaves the duration absent instead of storing 0.
      if (ReadTextDouble(text, &seconds) > 0) info->SetDuration(static_cast<float>(seconds));
    } else if (Is(name, "duration_type")) {
      const DurationType type = DurationTypeOf(text);
      // An unknown word is ignored, so the type's presence bit stays cleared.
      if (type != DurationType::kNone) info->SetDurationType(type);
    } else {
      bool replaced = false;
      for (TStringPair& token : info->tokens) {
        if (CompareTextW(token.name.Chars(), name.Chars(), false) != 0) continue;
        // Only the value changes, so the token keeps its place and the spelling of its first name:
        // "Genre" followed by "genre" leaves one token, "Genre", with the later text.
        token.value = text;
        replaced = true;
        break;
      }
      if (!replaced) info->AddToken(name, text);
      // Needed for a replaced token as well, since the bit was cleared at the start.
      info->flags |= kItemHasTokens;
    }
  }
}

}  // namespace core_script

/*
 * Turns script calls on a list window into reads and changes of its item collection, and fills the
 * looks its items are drawn with from markup. A shared call checks the argument count, reads its
 * arguments as an index or a value, and then works on the collection it gets from the ItemOwner in
 * the call's context. A change goes through the collection first and is passed to Changed only
 * once it has succeeded, so the window never follows a change that was refused. Images in the
 * looks and data objects on the items are held by reference count, while pointers read from script
 * values are borrowed.
 */
#include "zml/widgets/ZmlItemMethods.h"

#include <string>

#include "framework/foundation/ScriptArguments.h"
#include "framework/foundation/ScriptValueReaders.h"
#include "framework/foundation/TextCompare.h"
#include "ioworks/xml/IXmlElement.h"
#include "surface/IFont.h"
#include "surface/IFontManager.h"
#include "zml/markup/IZmlImageStyle.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/MarkupServices.h"
#include "zml/markup/ZmlDrawingElement.h"
#include "zml/markup/ZmlValues.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/IScriptObject.h"
#include "zml/widgets/ZmlElementProperties.h"
#include "zml/widgets/ZmlMenuItem.h"
#include "zml/widgets/ZmlMethodRows.h"
#include "zml/widgets/ZmlScriptValues.h"

namespace zml_item_methods {

namespace {

ItemOwner* OwnerOf(const ScriptCallContext* context) { return zml_method_rows::ContextOf<ItemOwner>(context); }

// The value of one digit, or -1 for a character that is no digit in the base. Letters count only
// in base 16, in either case, so 'f' and 'F' both give 15.
int Digit(unsigned short c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends a new item made from the value; the report's text when it cannot be, else null.
const char* Append(ItemOwner* owner, IScriptObject* value) {
  Text text;
  IScriptObject* data = nullptr;
  ReadValue(value, &text, &data);
  if (text.IsEmpty()) return kNoText;
  QorPtr<IZmlMenuItem> item = owner->NewItem(text, data);
  // Only a successful AddItem counts as added; the local QorPtr gives up its own reference on
  // return, so the collection has to hold the item itself.
  if (!item || !owner->Items()->AddItem(item.Get())) return kPickerError;
  return nullptr;
}

// Takes the new reference before dropping the old one, so putting in the image the look already
// holds cannot destroy it in between. A null image just empties the look.
void Hold(ZmlItemLook& look, IZmlImageStyle* image) {
  if (image) image->AddRef();
  if (look.image) look.image->Release();
  look.image = image;
}

// False for a missing attribute as well as for one that does not parse, so callers keep their
// present colour in both cases.
bool ReadColour(IXmlElement* element, const char* name, IZmlInterfaceDefinition* interfaceDefinition, uint32_t* out) {
  const Text text = ZmlAttributeText(element, name);
  return !text.IsEmpty() && ZmlParseColor(text.Chars(), out, element, interfaceDefinition) >= 0;
}

}  // namespace

// The item keeps the looks pointer without copying or counting it, so the table has to outlive the
// item. With twoImages, drawing also reads the look kZmlItemPositionLooks places further on, so
// the table then needs the second set of looks too.
QorPtr<IZmlMenuItem> MakeItem(const Text& text, const ZmlItemLook* looks, int32_t id, bool twoImages, bool shadow,
                              IScriptObject* data) {
  QorPtr<IZmlMenuItem> item;
  if (HandOutNew<ZmlMenuItem, IZmlMenuItem>(item.Out()) != kOk || !item) return item;
  item->Set(text, looks, id, 0, twoImages);
  item->SetShadow(shadow);
  item->SetAttachment(data);
  return item;
}

// A null element or interface, a missing or empty attribute and an unknown style name all give
// null. Otherwise the caller owns one reference and has to release it.
IZmlImageStyle* NamedImage(IXmlElement* element, const char* attribute, IZmlInterfaceDefinition* interfaceDefinition) {
  const Text name = element ? ZmlAttributeText(element, attribute) : Text();
  IZmlImageStyle* found = nullptr;
  if (name.IsEmpty() || !interfaceDefinition || interfaceDefinition->FindImageStyle(name.Chars(), &found) < 0)
    return nullptr;
  return found;
}

void ReadLookImages(IXmlElement* element, IZmlInterfaceDefinition* interfaceDefinition, const char* base,
                    ZmlItemLook* looks) {
  const std::string all(base);
  // The plain attribute wins: once it names a style, the four suffixed ones are not read. If it is
  // absent or names no known style, the suffixed ones are tried.
  if (IZmlImageStyle* image = NamedImage(element, all.c_str(), interfaceDefinition)) {
    for (int n = 0; n < kZmlItemPositionLooks; ++n) Hold(looks[n], image);
    // Each look took its own reference in Hold, so the one from NamedImage is given back here.
    image->Release();
    return;
  }
  const char* const kPositions[4] = {"_only", "_first", "_middle", "_last"};
  bool onlyFound = false;
  for (int n = 0; n < 4; ++n) {
    IZmlImageStyle* image = NamedImage(element, (all + kPositions[n]).c_str(), interfaceDefinition);
    // A position without an image of its own keeps the one it already had.
    if (!image) continue;
    if (n == 0) onlyFound = true;
    Hold(looks[n], image);
    image->Release();
  }
  // With only base_first and base_last given, looks[0] becomes a copy of looks[1], colours and
  // layout included. The struct copy duplicates the image pointer without counting it, so the
  // reference is added beforehand; adding it before the release also covers both looks holding the
  // same image already.
  if (!onlyFound) {
    IZmlImageStyle* image = looks[1].image;
    if (image) image->AddRef();
    if (looks[0].image) looks[0].image->Release();
    looks[0] = looks[1];
    looks[0].image = image;
  }
}

void ReadLookTexts(IXmlElement* element, IZmlInterfaceDefinition* interfaceDefinition, IElement* window,
                   ZmlItemLook* looks, int count, int32_t* fadeDuration, bool* shadow) {
  ParseOptions options;
  if (interfaceDefinition) interfaceDefinition->GetParseOptions(options);
  // Stands unless font_style names a font that can be read; a failed lookup leaves this default in
  // place.
  FontDesc font = options.defaultFont;
  if (element) {
    uint32_t colour = 0;
    // One variable serves all three colours, since it is used only after a successful read; a
    // failed one leaves that colour in the looks untouched.
    if (ReadColour(element, "font_color1", interfaceDefinition, &colour))
      for (int n = 0; n < count; ++n) looks[n].colourA = colour;
    if (ReadColour(element, "font_color2", interfaceDefinition, &colour))
      for (int n = 0; n < count; ++n) looks[n].colourB = colour;
    if (ReadColour(element, "font_color3", interfaceDefinition, &colour))
      for (int n = 0; n < count; ++n) looks[n].inactiveColour = colour;
    const Text layout = ZmlAttributeText(element, "font_justification");
    uint32_t parsed = 0;
    if (!layout.IsEmpty() && ZmlParseTextLayout(layout.Chars(), &parsed))
      for (int n = 0; n < count; ++n) looks[n].textLayout = static_cast<int32_t>(parsed);
    const Text style = ZmlAttributeText(element, "font_style");
    FontDesc named;
    if (!style.IsEmpty() && interfaceDefinition &&
        interfaceDefinition->GetFont(style.Chars(), &options.defaultFont, &named) >= 0)
      font = named;
    const Text fade = ZmlAttributeText(element, "fade_duration");
    int32_t duration = 0;
    if (!fade.IsEmpty() && ReadTextLong(fade, &duration) > 0) *fadeDuration = duration;
    *shadow = ZmlReadBoolAttribute(element, "textshadow", true);
  }
  // Runs without an element too: the window then gets the value the caller put into fadeDuration
  // beforehand.
  zml_properties::SetInteger(window, "fade_duration", *fadeDuration);
  QorPtr<IFontManager> fonts = markup_services::FontManager();
  IFont* made = nullptr;
  // When no font can be made, the window's "font" property stays as it was.
  if (fonts && fonts->GetFont(&font, &made) && made) {
    window->SetProperty("font", static_cast<IQorObject*>(made), kPropertyCounted);
    // Gives up the reference GetFont handed out; the counted property is what keeps the font for
    // the window.
    made->Release();
  }
}

// The image pointers must be null or counted on entry, since each non-null one is released. The
// defaults make a label white at rest, fading to cyan, and grey while its element is disabled.
void ResetLooks(ZmlItemLook* looks, int count) {
  for (int n = 0; n < count; ++n) {
    if (looks[n].image) looks[n].image->Release();
    looks[n] = ZmlItemLook{};
    looks[n].colourA = 0xFFFFFFFFu;
    looks[n].colourB = 0xFF00FFFFu;
    looks[n].inactiveColour = 0xFF808080u;
  }
}

bool ReadIndexText(const Text& text, uint32_t* out) {
  int at = 0;
  const bool negative = text.Length() > 0 && text[0] == '-';
  if (negative) ++at;
  int base = 10;
  // At least one character must follow the prefix for base 16. A bare "0x" therefore stays decimal
  // and fails at the 'x'.
  if (text.Length() - at > 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
    base = 16;
    at += 2;
  }
  // Refuses an empty text and a lone "-", which would otherwise read as 0.
  if (at >= text.Length()) return false;
  uint32_t value = 0;
  for (; at < text.Length(); ++at) {
    const int d = Digit(text[at], base);
    if (d < 0) return false;
    // Unsigned arithmetic wraps instead of failing: "0x1F" gives 1 * 16 + 15 = 31, while
    // "4294967296" gives 0.
    value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
  }
  *out = negative ? 0u - value : value;
  return true;
}

bool ReadIndex(IScriptObject* value, uint32_t* out) {
  IScriptData* data = zml_values::DataOf(value);
  if (!data || data->IsArray()) return false;
  Text text;
  data->GetText(text);
  return ReadIndexText(text, out);
}

// Both outputs are cleared first, so a null value or an array without a "text" element leaves the
// text empty, which callers report as kNoText. Names match in any case, other elements are
// ignored, and of several with the same name the last one counts.
void ReadValue(IScriptObject* value, Text* text, IScriptObject** data) {
  *data = nullptr;
  *text = Text();
  IScriptData* array = zml_values::DataOf(value);
  if (!array) return;
  if (!array->IsArray()) {
    array->GetText(*text);
    return;
  }
  for (int i = 0; i < array->GetCount(); ++i) {
    IScriptObject* element = array->GetElement(i);
    if (!element) continue;
    Text name;
    element->GetName(name);
    if (CompareTextWithA(name, "text", TextCase::Ignore) == 0) {
      if (IScriptData* d = zml_values::DataOf(element)) d->GetText(*text);
    } else if (CompareTextWithA(name, "data", TextCase::Ignore) == 0) {
      *data = element;
    }
  }
}

void WriteItemValue(IZmlMenuItem* item, IScriptObject* into) {
  IScriptData* array = zml_values::DataOf(into);
  if (!array || !item) return;
  // The cast relies on attachments being script objects, which holds for those set here from a
  // value's data.
  if (auto* data = static_cast<IScriptObject*>(item->GetAttachment())) array->AppendElement(data);
  IScriptObject* text = array->AddElement();
  if (IScriptData* t = zml_values::DataOf(text)) {
    text->SetName(Text(W(u"text")));
    t->SetText(*item->GetTextPtr());
  }
}

// An index beyond the list comes back as null, which callers take as out of range.
IZmlMenuItem* ItemAt(IItemCollection* items, uint32_t index) {
  IMenuItem* item = items ? items->GetItem(index) : nullptr;
  // Every item of these lists is a markup item (the windows make them all).
  return item ? static_cast<IZmlMenuItem*>(item) : nullptr;
}

bool SameText(const TStringW& a, const Text& b) {
  // With the lengths known to be equal, one loop bound serves both texts.
  if (a.Length() != b.Length()) return false;
  for (int i = 0; i < a.Length(); ++i)
    if (FoldTextCase(a[i]) != FoldTextCase(b[i])) return false;
  return true;
}

int32_t IndexOfText(IItemCollection* items, const Text& text) {
  const uint32_t count = items->GetCount();
  for (uint32_t i = 0; i < count; ++i) {
    IZmlMenuItem* item = ItemAt(items, i);
    if (item && SameText(*item->GetTextPtr(), text)) return static_cast<int32_t>(i);
  }
  return -1;
}

// Asking for an argument the call did not pass gives null, which ReadIndex refuses and ReadValue
// turns into an empty text.
IScriptObject* Argument(const ScriptCallContext* context, int index) {
  IScriptData* params = zml_values::DataOf(context->params);
  return params && index < params->GetCount() ? params->GetElement(index) : nullptr;
}

// Handlers return this result directly, so reporting and leaving are one step.
int Report(const ScriptCallContext* context, const char* message) {
  ReportScriptError(context, Text(TString<char>(message)));
  return kScriptReported;
}

int GetItem(ScriptCallContext* context) {
  if (zml_values::ArgumentCount(context) != 1) return kScriptBadArguments;
  uint32_t index = 0;
  if (!ReadIndex(Argument(context, 0), &index)) return Report(context, kNotAnIndex);
  IZmlMenuItem* item = ItemAt(OwnerOf(context)->Items(), index);
  if (!item) return Report(context, kOutOfRange);
  WriteItemValue(item, context->result);
  return kOk;
}

// The index and value of SetItem and InsertItem: kOk, or what the method answers.
int ReadIndexAndValue(const ScriptCallContext* context, uint32_t* index, Text* text, IScriptObject** data) {
  // A wrong count is answered with a code alone; the later failures also report a message. Callers
  // leave on any nonzero result, so kOk has to be zero.
  if (zml_values::ArgumentCount(context) != 2) return kScriptBadArguments;
  if (!ReadIndex(Argument(context, 0), index)) return Report(context, kNotAnIndex);
  ReadValue(Argument(context, 1), text, data);
  return text->IsEmpty() ? Report(context, kNoText) : kOk;
}

int SetItem(ScriptCallContext* context) {
  uint32_t index = 0;
  Text text;
  IScriptObject* data = nullptr;
  if (const int rc = ReadIndexAndValue(context, &index, &text, &data)) return rc;
  ItemOwner* owner = OwnerOf(context);
  IZmlMenuItem* item = ItemAt(owner->Items(), index);
  if (!item) return Report(context, kPickerError);
  item->SetText(text);
  // A value without data clears the old attachment, because null replaces it. The item takes its
  // own reference, as data is only borrowed from the argument.
  item->SetAttachment(data);
  // The item was altered in place, so its index is passed; adding, inserting and removing shift
  // the list and pass -1.
  owner->Changed(static_cast<int32_t>(index));
  zml_values::SetResult(context, "set");
  return kOk;
}

int AddItem(ScriptCallContext* context) {
  if (zml_values::ArgumentCount(context) != 1) return kScriptBadArguments;
  ItemOwner* owner = OwnerOf(context);
  if (const char* error = Append(owner, Argument(context, 0))) return Report(context, error);
  owner->Changed(-1);
  zml_values::SetResult(context, "added");
  return kOk;
}

int InsertItem(ScriptCallContext* context) {
  uint32_t index = 0;
  Text text;
  IScriptObject* data = nullptr;
  if (const int rc = ReadIndexAndValue(context, &index, &text, &data)) return rc;
  ItemOwner* owner = OwnerOf(context);
  QorPtr<IZmlMenuItem> item = owner->NewItem(text, data);
  // The collection itself judges the index, and a negative answer means nothing was inserted.
  if (!item || owner->Items()->InsertItem(index, item.Get()) < 0) return Report(context, kOutOfRange);
  owner->Changed(-1);
  zml_values::SetResult(context, "inserted");
  return kOk;
}

int RemoveItem(ScriptCallContext* context) {
  if (zml_values::ArgumentCount(context) != 1) return kScriptBadArguments;
  IScriptObject* argument = Argument(context, 0);
  IScriptData* value = zml_values::DataOf(argument);
  if (!value || value->IsArray()) return Report(context, kNotAnIndex);
  ItemOwner* owner = OwnerOf(context);
  uint32_t index = 0;
  // The number reading comes first and the text search only follows when it fails. "2" therefore
  // removes the item at index 2, even if another item's text is "2", while "Two" is looked up by
  // text.
  if (!ReadIndex(argument, &index)) {
    Text text;
    value->GetText(text);
    const int32_t found = IndexOfText(owner->Items(), text);
    if (found < 0) return Report(context, kNotFound);
    index = static_cast<uint32_t>(found);
  }
  if (!owner->Items()->RemoveItem(index)) return Report(context, kOutOfRange);
  owner->Changed(-1);
  zml_values::SetResult(context, "removed");
  return kOk;
}

int GetItems(ScriptCallContext* context) {
  if (zml_values::ArgumentCount(context)) return kScriptBadArguments;
  IItemCollection* items = OwnerOf(context)->Items();
  IScriptData* result = zml_values::DataOf(context->result);
  if (!result) return kOk;
  const uint32_t count = items->GetCount();
  for (uint32_t i = 0; i < count; ++i) {
    IZmlMenuItem* item = ItemAt(items, i);
    // Added before the item is checked, so an item that cannot be read leaves an empty element and
    // the later ones keep their positions.
    IScriptObject* element = result->AddElement();
    IScriptData* entry = zml_values::DataOf(element);
    if (!item || !entry) continue;
    IScriptObject* text = entry->AddElement();
    if (IScriptData* t = zml_values::DataOf(text)) {
      text->SetName(Text(W(u"text")));
      t->SetText(*item->GetTextPtr());
    }
    if (auto* data = static_cast<IScriptObject*>(item->GetAttachment())) entry->AppendElement(data);
  }
  return kOk;
}

int SetItems(ScriptCallContext* context) {
  if (zml_values::ArgumentCount(context) != 1) return kScriptBadArguments;
  IScriptData* array = zml_values::DataOf(Argument(context, 0));
  // Checked before the list is touched, so a wrong argument leaves the old items in place.
  if (!array || !array->IsArray()) return Report(context, kNotAnArray);
  ItemOwner* owner = OwnerOf(context);
  IItemCollection* items = owner->Items();
  // Update(true) and Update(false) bracket the whole exchange, and Changed follows once after it
  // rather than for each item. Skipped elements leave no gap: from "a", "" and "b", the item "b"
  // gets index 1.
  items->Update(true);
  items->RemoveAll();
  // Elements without a text are left out without a message.
  for (int i = 0; i < array->GetCount(); ++i) Append(owner, array->GetElement(i));
  items->Update(false);
  owner->Changed(-1);
  zml_values::SetResult(context, "set");
  return kOk;
}

}  // namespace zml_item_methods

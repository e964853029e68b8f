// The item handling the list windows of skins share (the picker, the selection list): their items
// are markup menu items (ZmlMenuItem) in a toolkit item collection, each with a text and, when a
// script gave one, a data object; scripts reach them by index or by text.
//
// Script values: an "index" is a scalar read as an unsigned 32-bit number, decimal or after "0x"
// hexadecimal, the whole text (a leading "-" counts down from 2^32, so "-1" is 4294967295); a
// "value" is an array whose elements named "text" and "data" give the item's text and data, or any
// other value, whose text is the item's text and which has no data. An item's value, as scripts
// read it: an array of first its data object itself (when it has one), then an element "text".
//
// The methods the two windows share (GetItem, SetItem, AddItem, InsertItem, RemoveItem, GetItems,
// SetItems) run here through the window's ItemOwner face, which makes its items and says how the
// window follows a change.
//
// Threading: on the thread of the calling script; the collection guards itself.
#pragma once

#include <cstdint>

#include "framework/foundation/TString.h"
#include "toolkit/IItemList.h"
#include "zml/widgets/IZmlMenuItem.h"

class IElement;
class IScriptObject;
class IXmlElement;
class IZmlImageStyle;
class IZmlInterfaceDefinition;
struct ScriptCallContext;

namespace zml_item_methods {

using Text = TString<unsigned short>;

// The texts the methods report, as skins know them.
inline constexpr char kNotAnIndex[] = "parameter is not an integer index";
inline constexpr char kNoText[] = "no text specified";
inline constexpr char kOutOfRange[] = "index out of range";
inline constexpr char kPickerError[] = "error in picker";
inline constexpr char kNotFound[] = "item not found";
inline constexpr char kNotAnArray[] = "parameter is not an array";

// What a list window gives the shared methods.
class ItemOwner {
 public:
  virtual IItemCollection* Items() = 0;
  // A new item of the window's (counted), with the text and the data (or none), the next id.
  virtual QorPtr<IZmlMenuItem> NewItem(const Text& text, IScriptObject* data) = 0;
  // After the list or an item (index, or -1 for the list) changed.
  virtual void Changed(int32_t index) = 0;

 protected:
  ~ItemOwner() = default;
};

// A new markup item (counted; null when memory runs out): the text with the owner's looks (and
// their "on" looks with twoImages), the id, the shadow and the data object (or none).
QorPtr<IZmlMenuItem> MakeItem(const Text& text, const ZmlItemLook* looks, int32_t id, bool twoImages, bool shadow,
                              IScriptObject* data);
// The interface's image style that the element's attribute names, counted; null when absent.
IZmlImageStyle* NamedImage(IXmlElement* element, const char* attribute, IZmlInterfaceDefinition* interfaceDefinition);
// The images of the four position looks at looks (only, first, middle, last) from the attribute base ("img_item"
// gives all four; else base_only, base_first, base_middle and base_last, the only look copying the
// first look whole when base_only names none). Each look holds its image counted.
void ReadLookImages(IXmlElement* element, IZmlInterfaceDefinition* interfaceDefinition, const char* base,
                    ZmlItemLook* looks);
// The text attributes every look takes (font_color1, font_color2, font_color3, font_justification;
// one that does not parse leaves the value); the window's "font" from font_style (the parser's
// default font without one) and "fade_duration" (also into fadeDuration); textshadow into shadow.
void ReadLookTexts(IXmlElement* element, IZmlInterfaceDefinition* interfaceDefinition, IElement* window,
                   ZmlItemLook* looks, int count, int32_t* fadeDuration, bool* shadow);
// Releases the looks' images and puts the looks back to their defaults.
void ResetLooks(ZmlItemLook* looks, int count);

// An index as the methods read it; false for an array or a text that is no number.
bool ReadIndex(IScriptObject* value, uint32_t* out);
bool ReadIndexText(const Text& text, uint32_t* out);
// The text and data of a value (data null when it gives none; not counted: the value holds it).
void ReadValue(IScriptObject* value, Text* text, IScriptObject** data);
// The item's value into an empty array (the call's result).
void WriteItemValue(IZmlMenuItem* item, IScriptObject* into);
// The item of the collection at index as a markup item, or null.
IZmlMenuItem* ItemAt(IItemCollection* items, uint32_t index);
// Whether two texts are equal without regard to case (and of equal length).
bool SameText(const TStringW& a, const Text& b);
// The index of the first item whose text equals text without regard to case; -1 when none.
int32_t IndexOfText(IItemCollection* items, const Text& text);
// The argument at index (not counted), or null.
IScriptObject* Argument(const ScriptCallContext* context, int index);
// Reports the message for the call's method and answers kScriptReported.
int Report(const ScriptCallContext* context, const char* message);

// The shared methods; the call's context is the window's ItemOwner.
int GetItem(ScriptCallContext* context);
int SetItem(ScriptCallContext* context);
int AddItem(ScriptCallContext* context);
int InsertItem(ScriptCallContext* context);
int RemoveItem(ScriptCallContext* context);
int GetItems(ScriptCallContext* context);
int SetItems(ScriptCallContext* context);

}  // namespace zml_item_methods

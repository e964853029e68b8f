/*
 * Reads menu looks out of an interface's style set and builds the menu entries that use them. Read
 * first resets the tables, then overwrites them through a SetReader, whose lookups leave the
 * default where an attribute is missing, so a sparse set still gives usable tables. The drop table
 * must be complete before the check and select tables, which start as copies of it. Entries are
 * given a pointer to a look table, so the menus have to be emptied before the looks are read
 * again. An entry carries only an id; its script waits in MenuScripts under that id.
 */
#include "gui/windows/MenuLooks.h"

#include <string>

#include "framework/IExtensionHost.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/ScriptValueReaders.h"
#include "framework/foundation/TextCompare.h"
#include "gui/IGuiClasses.h"
#include "gui/app/FontSet.h"
#include "gui/app/GuiServices.h"
#include "gui/app/QuarnGui.h"
#include "gui/packages/InterfaceEnumerator.h"
#include "gui/windows/PlayerElements.h"
#include "ioworks/languages/ITranslator.h"
#include "ioworks/xml/IXmlElement.h"
#include "toolkit/IToolkit.h"
#include "zml/IZmlModule.h"
#include "zml/markup/IZmlInterfaceDefinition.h"

namespace gui {

namespace {

using Text = TString<unsigned short>;

// Ties one style set to the interface that resolves its names and to the looks that keep the image
// styles found. The pointers are borrowed, so a reader lives only within a Read.
struct SetReader {
  IXmlElement* set;
  IZmlInterfaceDefinition* interface;
  MenuLooks* looks;

  Text Value(const char* key) const { return ElementAttribute(set, key); }
  // The attribute holds a name that the interface resolves. The count handed out by the lookup
  // moves into looks->held, one element per successful lookup, which is what keeps the bare
  // pointer in the tables valid.
  IZmlImageStyle* Image(const char* key) const {
    const Text name = Value(key);
    IZmlImageStyle* style = nullptr;
    if (name.IsEmpty() || interface->FindImageStyle(name.Chars(), &style) != kOk || !style) return nullptr;
    looks->held.emplace_back(style);
    return style;
  }
  // Four numbers; a missing or unreadable attribute leaves the fallback.
  TRectF Rect(const char* key, const TRectF& fallback) const {
    const Text text = Value(key);
    TRectF r = fallback;
    // Set back on failure, since r is passed in directly and a failed lookup may have written part
    // of it.
    if (text.IsEmpty() || interface->FindRect(text.Chars(), &r) < 0) r = fallback;
    return r;
  }
  // Writes *out only after a successful lookup, so the reset colour survives a missing or
  // unreadable attribute. Layout works the same way.
  void Colour(const char* key, uint32_t* out) const {
    const Text text = Value(key);
    uint32_t colour = 0;
    if (!text.IsEmpty() && interface->FindColor(text.Chars(), &colour) >= 0) *out = colour;
  }
  void Layout(const char* key, int32_t* out) const {
    const Text text = Value(key);
    int32_t layout = 0;
    if (!text.IsEmpty() && interface->ParseTextLayout(text.Chars(), &layout) >= 0) *out = layout;
  }
  int32_t Integer(const char* key, int32_t fallback) const {
    const Text text = Value(key);
    int32_t value = fallback;
    return !text.IsEmpty() && ReadTextLong(text, &value) > 0 ? value : fallback;
  }
  // A number decides first, then the word "true" in any case: "0" is false, "2" and "True" are
  // true. Any other text is false even where the fallback is true; the fallback serves only a
  // missing or empty attribute.
  bool Bool(const char* key, bool fallback) const {
    const Text text = Value(key);
    if (text.IsEmpty()) return fallback;
    int32_t value = 0;
    if (ReadTextLong(text, &value) > 0) return value != 0;
    return CompareTextWithA(text, "true", TextCase::Ignore) == 0;
  }
};

constexpr TRectF kNoOffset{0, 0, 0, 0};
constexpr TRectF kWholeAlignment{0, 0, 1, 1};

// The state every table entry returns to before a set is read; these colours remain wherever the
// set names none.
ZmlItemLook ResetLook() {
  ZmlItemLook look;
  look.colourA = 0xFFFFFFFF;
  look.colourB = 0xFF00FFFF;
  look.inactiveColour = 0xFF808080;
  return look;
}

// The entries with an icon: copies of the drop entries with their own text place and icons.
void ReadIconTable(const SetReader& r, const MenuLooks& looks, ZmlItemLook* table, const char* textKey,
                   const char* offIcon, const char* onIcon, const char* iconKey) {
  // The keys are put together from the parts passed in: the check table, with "toggle" and
  // "checkbox", reads "text_offset_toggle" and "checkbox_offset". Each value is read once and
  // shared by all positions.
  const TRectF textOffset = r.Rect((std::string("text_offset_") + textKey).c_str(), kNoOffset);
  const TRectF textAlignment = r.Rect((std::string("text_alignment_") + textKey).c_str(), kWholeAlignment);
  IZmlImageStyle* off = r.Image(offIcon);
  IZmlImageStyle* on = r.Image(onIcon);
  const TRectF iconOffset = r.Rect((std::string(iconKey) + "_offset").c_str(), kNoOffset);
  const TRectF iconAlignment = r.Rect((std::string(iconKey) + "_alignment").c_str(), TRectF{0, 0, 0, 0});
  for (int i = 0; i < kZmlItemPositionLooks; ++i) {
    // Copies the whole drop look, image and colours included, so it has to come before the fields
    // set below.
    table[i] = looks.drop[i];
    table[i].textOffset = textOffset;
    table[i].textAlignment = textAlignment;
    table[i].icon[0] = off;
    table[i].icon[1] = on;
    table[i].iconOffset = iconOffset;
    table[i].iconAlignment = iconAlignment;
  }
}

// The four position looks of the entries of a kind ("drop", "top"): the images
// "img_<kind>_item_only" to "..._last", the text place "text_offset_<kind>" and
// "text_alignment_<kind>", the colours "<kind>_font_color1" to "3" and "<kind>_font_justification".
void ReadPositionLooks(const SetReader& r, const std::string& kind, ZmlItemLook* table) {
  // The order is the table index: table[2] of kind "drop" gets "img_drop_item_middle". Only the
  // image differs by position; text place, colours and justification use the same keys for all
  // four.
  const char* const positions[kZmlItemPositionLooks] = {"only", "first", "middle", "last"};
  const TRectF offset = r.Rect(("text_offset_" + kind).c_str(), kNoOffset);
  const TRectF alignment = r.Rect(("text_alignment_" + kind).c_str(), kWholeAlignment);
  for (int i = 0; i < kZmlItemPositionLooks; ++i) {
    table[i].image = r.Image(("img_" + kind + "_item_" + positions[i]).c_str());
    table[i].textOffset = offset;
    table[i].textAlignment = alignment;
    r.Colour((kind + "_font_color1").c_str(), &table[i].colourA);
    r.Colour((kind + "_font_color2").c_str(), &table[i].colourB);
    r.Colour((kind + "_font_color3").c_str(), &table[i].inactiveColour);
    r.Layout((kind + "_font_justification").c_str(), &table[i].textLayout);
  }
  // A set without an "only" image shows single entries with the "first" one.
  if (!table[0].image) table[0].image = table[1].image;
}

}  // namespace

void MenuLooks::Read(IZmlInterfaceDefinition* interface, const char16_t* setName) {
  // The tables are reset before held is cleared, so they stop pointing at the styles before these
  // are released.
  for (int i = 0; i < kZmlItemPositionLooks; ++i) drop[i] = check[i] = select[i] = ResetLook();
  held.clear();
  unstyled = true;
  textShadow = true;
  dropFade = 0;
  border = TRect{0, 0, 0, 0};
  if (!interface) return;
  IXmlElement* found = nullptr;
  if (interface->FindProperty(W(setName), &found) != kOk) found = nullptr;
  QorPtr<IXmlElement> set(found);  // handed out counted
  if (!set) return;
  // Finding the set is enough to count as styled, even if it has none of the attributes read
  // below.
  unstyled = false;
  const SetReader r{set.Get(), interface, this};
  ReadPositionLooks(r, "drop", drop);
  dropFade = r.Integer("drop_fade_duration", 0);
  const TRectF b = r.Rect("rect_borderoffset", kNoOffset);
  // The casts cut off fractions towards zero: an offset of 2.9 becomes 2.
  border = TRect{int32_t(b.left), int32_t(b.top), int32_t(b.right), int32_t(b.bottom)};
  textShadow = r.Bool("textshadow", true);
  // Both calls copy from drop, so they must follow ReadPositionLooks.
  ReadIconTable(r, *this, check, "toggle", "img_checkoff", "img_checkon", "checkbox");
  ReadIconTable(r, *this, select, "select", "img_notselected", "img_selected", "selecticon");
}

namespace {

// The named style set of the interface, counted; null without it.
QorPtr<IXmlElement> StyleSet(IZmlInterfaceDefinition* interface, const char16_t* name) {
  IXmlElement* found = nullptr;
  if (!interface || interface->FindProperty(W(name), &found) != kOk) found = nullptr;
  return QorPtr<IXmlElement>(found);  // handed out counted
}

}  // namespace

void MenuBarLooks::Read(IZmlInterfaceDefinition* interface) {
  MenuLooks::Read(interface, u"ZB2_TopMenu");
  // The base Read has emptied held, so the bar's own pointers are reset here, ahead of the early
  // return below.
  for (ZmlItemLook& look : top) look = ResetLook();
  emptyLeft = emptyRight = ResetLook();
  topBackground = dropBackground = nullptr;
  topFade = 0;
  devtest = false;
  // Read before the check for "ZB2_TopMenu", so the flag also counts for an interface without that
  // set.
  if (QorPtr<IXmlElement> set = StyleSet(interface, u"devtest"))
    devtest = SetReader{set.Get(), interface, this}.Bool("devtestmode", false);
  QorPtr<IXmlElement> set = StyleSet(interface, u"ZB2_TopMenu");
  if (!set) return;
  const SetReader r{set.Get(), interface, this};
  // These styles join the ones the base Read put into held; clearing it again here would leave the
  // drop tables pointing at released styles.
  topBackground = r.Image("img_top_background");
  dropBackground = r.Image("img_drop_background");
  emptyLeft.image = r.Image("img_top_empty_left");
  emptyRight.image = r.Image("img_top_empty_right");
  ReadPositionLooks(r, "top", top);
  topFade = r.Integer("top_fade_duration", 0);
}

// Ids count up and are not reused, and emptying a menu removes no script. An id from an entry
// already gone therefore still finds its own script, never a newer one.
int32_t MenuScripts::Add(const TString<unsigned short>& script) {
  const int32_t id = m_next++;
  m_scripts[id] = script;
  return id;
}

// The pointer leads to the stored text itself. Later Adds do not move it, but it ends with the
// table, so copy the text before running anything that may destroy the menu.
const TString<unsigned short>* MenuScripts::Find(int32_t id) const {
  const auto found = m_scripts.find(id);
  return found == m_scripts.end() ? nullptr : &found->second;
}

QorPtr<IMenu> NewMenu() {
  void* made = nullptr;
  if (QorClient::CreateInstance(CLSID_Tovrin, IID_Menu, &made, nullptr) != kOk || !made) return QorPtr<IMenu>();
  return QorPtr<IMenu>(static_cast<IMenu*>(made));
}


QorPtr<IFont> DisplayFont() {
  GuiServices* services = RunningServices();
  return services && services->fonts ? services->fonts->DisplayFont() : QorPtr<IFont>();
}

QorPtr<IFont> MenuFont() {
  GuiServices* services = RunningServices();
  return services && services->fonts ? services->fonts->MenuFont() : QorPtr<IFont>();
}

TString<unsigned short> MenuText(const char* key) {
  QorPtr<ITranslator> table;
  Text text;
  // The key "file.open" is looked up as "topmenu/file.open". The bare key becomes the label only
  // when the language table cannot be made.
  const std::string whole = std::string("topmenu/") + key;
  if (QorClient::CreateInstance(CLSID_Zimbrel2, IID_LanguageTable, table.Out(), nullptr) == kOk && table)
    table->GetText(text, whole.c_str());
  else
    text.AssignA(key);
  return text;
}

namespace {

// Item must be the very interface that itemClass answers with, because the pointer passes through
// void* unchecked.
template <class Item>
QorPtr<Item> NewItem(const Guid& itemClass) {
  void* made = nullptr;
  if (QorClient::CreateInstance(CLSID_ZmlModule, itemClass, &made, nullptr) != kOk || !made) return QorPtr<Item>();
  return QorPtr<Item>(static_cast<Item*>(made));
}

}  // namespace

// The local count ends on return, so the pointer is good only while the menu keeps the entry. The
// looks must outlive the entry too.
IZmlMenuItem* AddCommandItem(IMenu* menu, const TString<unsigned short>& label, int32_t id,
                             const ZmlItemLook* looks, bool shadow) {
  QorPtr<IZmlMenuItem> item = NewItem<IZmlMenuItem>(CLSID_ZmlMenuItem);
  if (!menu || !item) return nullptr;
  item->Set(TStringW(label), looks, id, 0, false);
  item->SetShadow(shadow);
  if (!menu->AddItem(item.Get())) return nullptr;
  return item.Get();
}

IZmlMenuItemEx* AddCheckItem(IMenu* menu, const TString<unsigned short>& label, int32_t id, const ZmlItemLook* looks,
                             bool shadow, bool checked) {
  QorPtr<IZmlMenuItemEx> item = NewItem<IZmlMenuItemEx>(CLSID_ZmlMenuItemEx);
  if (!menu || !item) return nullptr;
  item->Set(TStringW(label), looks, id, 0, false);
  item->SetShadow(shadow);
  // Set before the entry is added, so it joins the menu with its right state.
  item->SetChecked(checked);
  if (!menu->AddItem(item.Get())) return nullptr;
  return item.Get();
}

bool AddSubMenuItem(IMenu* parent, const TString<unsigned short>& label, IMenu* submenu, const ZmlItemLook* looks,
                    bool shadow) {
  QorPtr<IZmlMenuItem> item = NewItem<IZmlMenuItem>(CLSID_ZmlMenuItem);
  if (!parent || !submenu || !item) return false;
  // The entry holds the sub-menu by its host, which answers the menu's faces.
  void* host = nullptr;
  if (submenu->QueryInterface(IID_ExtensionHost, &host, false, nullptr) != kOk || !host) return false;
  // The void pointer is cast to the exact face asked for and only then to its base; a direct cast
  // to IQorObject could give a wrong address.
  item->SetWithObject(TStringW(label), looks, static_cast<IQorObject*>(static_cast<IExtensionHost*>(host)), kItemStyleSubmenu, false);
  item->SetShadow(shadow);
  return parent->AddItem(item.Get());
}

namespace {

// The text as a script's quoted text: backslashes and double quotes escaped (the script reads the
// character after a backslash as itself).
Text Quoted(const Text& text) {
  // The text a"b\c becomes "a\"b\\c", outer quotes included.
  Text out(W(u"\""));
  for (int i = 0; i < text.Length(); ++i) {
    const unsigned short c = text[i];
    if (c == '\\' || c == '"') out += W(u"\\");
    const unsigned short one[2] = {c, 0};
    out += one;
  }
  out += W(u"\"");
  return out;
}

}  // namespace

// Both menus are emptied before the services are checked, so without an enumerator they stay
// empty. Unlike the menus, scripts must not be null.
void FillInterfaceMenus(IMenu* skins, IMenu* remotes, MenuScripts* scripts, const ZmlItemLook* looks, bool shadow) {
  if (skins) skins->RemoveAll();
  if (remotes) remotes->RemoveAll();
  GuiServices* services = RunningServices();
  if (!services || !services->enumerator) return;
  for (const InterfaceInfo& info : services->enumerator->List()) {
    // An interface without exports gets no skins entry, but its remotes are still listed below.
    if (skins && !info.exports.empty()) {
      Text script;
      script.Format(W(u":zimbrel.LoadInterface(%u);"), static_cast<unsigned>(info.id));
      AddCommandItem(skins, info.cosmeticName, scripts->Add(script), looks, shadow);
    }
    if (!remotes) continue;
    for (const WindowExport& remote : info.remotes) {
      Text label = info.cosmeticName;
      label += W(u" | ");
      label += remote.name;
      Text script;
      script.Format(W(u":zimbrel.LaunchRemote(%u,"), static_cast<unsigned>(info.id));
      // For id 7 and the remote Mini "A" the script is :zimbrel.LaunchRemote(7,"Mini \"A\""); with
      // the name appended after Format, so a percent sign in it stays plain text.
      script += Quoted(remote.name);
      script += W(u");");
      AddCommandItem(remotes, label, scripts->Add(script), looks, shadow);
    }
  }
}

}  // namespace gui

#include "gui/windows/MenuLooks.h"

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

struct SetReader {
  IXmlElement* set;
  IZmlInterfaceDefinition* interface;
  MenuLooks* looks;

  Text Value(const char* key) const { return ElementAttribute(set, key); }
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
    if (text.IsEmpty() || interface->FindRect(text.Chars(), &r) < 0) r = fallback;
    return r;
  }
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
  const TRectF textOffset = r.Rect((std::string("text_offset_") + textKey).c_str(), kNoOffset);
  const TRectF textAlignment = r.Rect((std::string("text_alignment_") + textKey).c_str(), kWholeAlignment);
  IZmlImageStyle* off = r.Image(offIcon);
  IZmlImageStyle* on = r.Image(onIcon);
  const TRectF iconOffset = r.Rect((std::string(iconKey) + "_offset").c_str(), kNoOffset);
  const TRectF iconAlignment = r.Rect((std::string(iconKey) + "_alignment").c_str(), TRectF{0, 0, 0, 0});
  for (int i = 0; i < kZmlItemPositionLooks; ++i) {
    table[i] = looks.drop[i];
    table[i].textOffset = textOffset;
    table[i].textAlignment = textAlignment;
    table[i].icon[0] = off;
    table[i].icon[1] = on;
    table[i].iconOffset = iconOffset;
    table[i].iconAlignment = iconAlignment;
  }
}

}  // namespace

void MenuLooks::Read(IZmlInterfaceDefinition* interface, const char16_t* setName) {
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
  unstyled = false;
  const SetReader r{set.Get(), interface, this};
  const char* const images[kZmlItemPositionLooks] = {"img_drop_item_only", "img_drop_item_first",
                                                     "img_drop_item_middle", "img_drop_item_last"};
  const TRectF offset = r.Rect("text_offset_drop", kNoOffset);
  const TRectF alignment = r.Rect("text_alignment_drop", kWholeAlignment);
  for (int i = 0; i < kZmlItemPositionLooks; ++i) {
    drop[i].image = r.Image(images[i]);
    drop[i].textOffset = offset;
    drop[i].textAlignment = alignment;
    r.Colour("drop_font_color1", &drop[i].colourA);
    r.Colour("drop_font_color2", &drop[i].colourB);
    r.Colour("drop_font_color3", &drop[i].inactiveColour);
    r.Layout("drop_font_justification", &drop[i].textLayout);
  }
  // A set without an "only" image shows single entries with the "first" one.
  if (!drop[0].image) drop[0].image = drop[1].image;
  dropFade = r.Integer("drop_fade_duration", 0);
  const TRectF b = r.Rect("rect_borderoffset", kNoOffset);
  border = TRect{int32_t(b.left), int32_t(b.top), int32_t(b.right), int32_t(b.bottom)};
  textShadow = r.Bool("textshadow", true);
  ReadIconTable(r, *this, check, "toggle", "img_checkoff", "img_checkon", "checkbox");
  ReadIconTable(r, *this, select, "select", "img_notselected", "img_selected", "selecticon");
}

int32_t MenuScripts::Add(const TString<unsigned short>& script) {
  const int32_t id = m_next++;
  m_scripts[id] = script;
  return id;
}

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

TString<unsigned short> MenuText(const char* key) {
  QorPtr<ITranslator> table;
  Text text;
  const std::string whole = std::string("topmenu/") + key;
  if (QorClient::CreateInstance(CLSID_Zimbrel2, IID_LanguageTable, table.Out(), nullptr) == kOk && table)
    table->GetText(text, whole.c_str());
  else
    text.AssignA(key);
  return text;
}

namespace {

template <class Item>
QorPtr<Item> NewItem(const Guid& itemClass) {
  void* made = nullptr;
  if (QorClient::CreateInstance(CLSID_ZmlModule, itemClass, &made, nullptr) != kOk || !made) return QorPtr<Item>();
  return QorPtr<Item>(static_cast<Item*>(made));
}

}  // namespace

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
  item->SetWithObject(TStringW(label), looks, static_cast<IQorObject*>(static_cast<IExtensionHost*>(host)), kItemStyleSubmenu, false);
  item->SetShadow(shadow);
  return parent->AddItem(item.Get());
}

namespace {

// The text as a script's quoted text: backslashes and double quotes escaped (the script reads the
// character after a backslash as itself).
Text Quoted(const Text& text) {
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

void FillInterfaceMenus(IMenu* skins, IMenu* remotes, MenuScripts* scripts, const ZmlItemLook* looks, bool shadow) {
  if (skins) skins->RemoveAll();
  if (remotes) remotes->RemoveAll();
  GuiServices* services = RunningServices();
  if (!services || !services->enumerator) return;
  for (const InterfaceInfo& info : services->enumerator->List()) {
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
      script += Quoted(remote.name);
      script += W(u");");
      AddCommandItem(remotes, label, scripts->Add(script), looks, shadow);
    }
  }
}

}  // namespace gui

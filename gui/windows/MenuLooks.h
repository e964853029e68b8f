// MenuLooks: what the menu windows share: the drop-down, check and select look tables read from an
// interface's style set, the item scripts by item id, and the making of their entries (markup menu
// items in toolkit menus).
//
// A style set's image attributes name image styles of the interface; the tables point at them
// without counting (ZmlItemLook), so MenuLooks holds each style once for as long as the tables
// live. Without the style set every table keeps its reset look and the looks stay unstyled.
//
// Threading: the GUI thread (styles applied, menus built, commands run); not guarded.
//
// Ownership: the entries an Add* call makes belong to the menu they are added to; AddSubMenu's
// answer is held by its entry only (not counted for the caller).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"
#include "toolkit/IMenu.h"
#include "zml/markup/IZmlImageStyle.h"
#include "zml/widgets/IZmlMenuItem.h"

class IFont;
class IXmlElement;
class IZmlInterfaceDefinition;

namespace gui {

struct MenuLooks {
  ZmlItemLook drop[kZmlItemPositionLooks];
  ZmlItemLook check[kZmlItemPositionLooks];
  ZmlItemLook select[kZmlItemPositionLooks];
  bool unstyled = true;
  bool textShadow = true;
  int32_t dropFade = 0;
  TRect border{0, 0, 0, 0};
  std::vector<QorPtr<IZmlImageStyle>> held;  // every style the tables point at

  // Resets every table, then reads the style set of that name (null set: stays unstyled).
  void Read(IZmlInterfaceDefinition* interface, const char16_t* setName);
};

// The menu bar's looks: the drop-down tables of MenuLooks, then the bar's own entries, the strips
// left and right of them, the two background images and the bar's fade, all from "ZB2_TopMenu";
// the devtest flag from the set "devtest".
struct MenuBarLooks : MenuLooks {
  ZmlItemLook top[kZmlItemPositionLooks];
  ZmlItemLook emptyLeft, emptyRight;
  IZmlImageStyle* topBackground = nullptr;   // held in `held`
  IZmlImageStyle* dropBackground = nullptr;  // held in `held`
  int32_t topFade = 0;
  bool devtest = false;

  void Read(IZmlInterfaceDefinition* interface);
};

// Item ids from 1 on and the script each id runs.
class MenuScripts {
 public:
  int32_t Add(const TString<unsigned short>& script);
  // The script of the id; null for an id without one.
  const TString<unsigned short>* Find(int32_t id) const;

 private:
  int32_t m_next = 1;
  std::unordered_map<int32_t, TString<unsigned short>> m_scripts;
};

// A new toolkit menu (counted once); null when the toolkit cannot make one.
QorPtr<IMenu> NewMenu();
// The program's display font and menu font (null before the fonts are loaded).
QorPtr<IFont> DisplayFont();
QorPtr<IFont> MenuFont();
// The translation of the key in the "topmenu" table of the current language.
TString<unsigned short> MenuText(const char* key);

// A command entry of the id (null when it could not be made; held by the menu, not counted).
IZmlMenuItem* AddCommandItem(IMenu* menu, const TString<unsigned short>& label, int32_t id, const ZmlItemLook* looks,
                       bool shadow);
// A check entry (null when it could not be made; held by the menu, not counted).
IZmlMenuItemEx* AddCheckItem(IMenu* menu, const TString<unsigned short>& label, int32_t id, const ZmlItemLook* looks,
                             bool shadow, bool checked);
// The entry opening submenu; false when the entry could not be made.
bool AddSubMenuItem(IMenu* parent, const TString<unsigned short>& label, IMenu* submenu, const ZmlItemLook* looks,
                    bool shadow);

// Empties the skins and remotes sub-menus (either may be null) and fills them from the installed
// interfaces: per interface with an export an entry loading it, per remote one launching it. The
// scripts call the root object natively with the interface's id and the remote's name as quoted
// texts, so no name from a package becomes script text of its own.
void FillInterfaceMenus(IMenu* skins, IMenu* remotes, MenuScripts* scripts, const ZmlItemLook* looks, bool shadow);

}  // namespace gui

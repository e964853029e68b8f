// FontSet: the user interface's own two fonts, "display" and "menu", whose face and size come from
// the current language table (the language files' font entries; "arial" at 10 pixels where a table
// names none). The display font's description is also the default font every interface document
// is parsed with.
//
// Threading: Init and Shutdown run on the GUI thread; DefaultFont and the font getters may be read
// from any thread (documents are also loaded on the add-files worker), under the set's lock.
//
// Ownership: the fonts are counted here; the getters count what they hand out.
#pragma once

#include <mutex>

#include "framework/IQorObject.h"
#include "surface/IFont.h"
#include "surface/IFontManager.h"

class ITranslator;

namespace gui {

class FontSet {
 public:
  FontSet();  // takes the surface library's font manager
  ~FontSet();
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;

  // (Re)makes both fonts from table (null: the defaults). True when both exist.
  bool Init(ITranslator* table);
  void Shutdown();

  FontDesc DefaultFont() const;  // the display font's description
  QorPtr<IFont> DisplayFont() const;
  QorPtr<IFont> MenuFont() const;

  // What a font name of the language files gives without an entry.
  static constexpr char kDefaultFace[] = "arial";
  static constexpr int32_t kDefaultSize = 10;

 private:
  QorPtr<IFontManager> m_manager;
  mutable std::mutex m_lock;
  FontDesc m_displayDescription;
  QorPtr<IFont> m_display;
  QorPtr<IFont> m_menu;
};

// The description of one of the set's fonts: a system font of the face and size the table gives
// for the name (the defaults without), drawn extra bold (style 3) and smoothed.
FontDesc InterfaceFontDescription(ITranslator* table, const unsigned short* fontName);

}  // namespace gui

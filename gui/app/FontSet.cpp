#include "gui/app/FontSet.h"

#include "framework/foundation/QorClient.h"
#include "ioworks/languages/ITranslator.h"
#include "surface/ISurface.h"

namespace gui {

namespace {

// A system font (FontDesc kind 2) in the style word the interface fonts use, smoothed.
constexpr int32_t kSystemFontKind = 2;
constexpr int32_t kInterfaceFontStyle = 3;
constexpr int32_t kInterfaceFontSmoothing = 1;

QorPtr<IFont> MakeFont(IFontManager* manager, const FontDesc& description) {
  QorPtr<IFont> font;
  IFont* made = nullptr;
  if (manager && manager->GetFont(&description, &made) && made) font = QorPtr<IFont>(made);
  return font;
}

}  // namespace

FontDesc InterfaceFontDescription(ITranslator* table, const unsigned short* fontName) {
  FontDesc description;
  description.kind = kSystemFontKind;
  TString<unsigned short> face;
  uint32_t size = 0;
  if (table) {
    table->GetFontFace(face, fontName);
    size = table->GetFontSize(fontName);
  }
  if (face.IsEmpty())
    description.faceName = FontSet::kDefaultFace;
  else
    description.faceName = TString<char>(face);
  description.size = size ? static_cast<int32_t>(size) : FontSet::kDefaultSize;
  description.styleFlags = kInterfaceFontStyle;
  description.smoothing = kInterfaceFontSmoothing;
  return description;
}

FontSet::FontSet() { QorClient::CreateInstance(CLSID_SurfaceModule, IID_FontManager, m_manager.Out(), nullptr); }

FontSet::~FontSet() { Shutdown(); }

bool FontSet::Init(ITranslator* table) {
  Shutdown();
  const FontDesc display = InterfaceFontDescription(table, W(u"display"));
  const FontDesc menu = InterfaceFontDescription(table, W(u"menu"));
  QorPtr<IFont> displayFont = MakeFont(m_manager.Get(), display);
  QorPtr<IFont> menuFont = MakeFont(m_manager.Get(), menu);
  std::lock_guard<std::mutex> guard(m_lock);
  m_displayDescription = display;
  m_display = displayFont;
  m_menu = menuFont;
  return m_display && m_menu;
}

void FontSet::Shutdown() {
  QorPtr<IFont> display, menu;
  std::lock_guard<std::mutex> guard(m_lock);
  std::swap(display, m_display);
  std::swap(menu, m_menu);
}

FontDesc FontSet::DefaultFont() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_displayDescription;
}

QorPtr<IFont> FontSet::DisplayFont() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_display;
}

QorPtr<IFont> FontSet::MenuFont() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_menu;
}

}  // namespace gui

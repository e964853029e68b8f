// ZmlTextDisplay: the window type "TextDisplay", a Generic window that shows one text in a font,
// colour and placement and, when the text does not fit, scrolls it (framework/foundation/TextScroll.h) as a chain of
// the toolkit's timed redraw events, each started by the end of the one before. Scripts set the
// text with SetText; native code through ITextDisplay.
//
// Threading: SetText from any thread (scripts, the player's text elements) while the window's
// thread draws and runs the chain; text, extent and offset are guarded by the text lock, which is
// never held while the display calls out to its element.
//
// Ownership: as ZmlWindow; the font is asked of the font manager for each use.
#pragma once

#include "framework/foundation/CriticalSection.h"
#include "surface/IFont.h"
#include "zml/widgets/ITextDisplay.h"
#include "framework/foundation/TextScroll.h"
#include "zml/widgets/ZmlWindow.h"

class IFont;

class ZmlTextDisplay : public ZmlWindow {
 public:
  explicit ZmlTextDisplay(IQorObject* outer);

  int Build();
  // The Configure step: dock points and scripts, then the attributes of the window element.
  void Configure(IZmlWindowDefinition* definition, IZmlInterfaceDefinition* interfaceDefinition) override;
  void SetText(const TString<unsigned short>& text);

  void* GetInterface(const Guid& iid) override;
  bool Draw(ISurface* target, const DrawContext* context) override;
  // A scroll step changes the look only where it moves the text from where it was last drawn.
  bool UpdateLook(intptr_t value, void* state) override;
  int32_t Notify(int32_t code, intptr_t value) override;

 private:
  class TextFace final : public ITextDisplay {
   public:
    explicit TextFace(ZmlTextDisplay* owner) : m_owner(owner) {}
    int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override {
      return m_owner->QueryInterface(iid, out, addRef, after);
    }
    int AddRef() override { return m_owner->AddRef(); }
    int Release() override { return m_owner->Release(); }
    void SetText(const unsigned short* text) override { m_owner->SetText(TString<unsigned short>(text)); }

   private:
    ZmlTextDisplay* m_owner;
  };

  // The text rectangle: the virtual size's rectangle with the edge offsets added.
  TRect TextRect();
  int32_t Room(const TRect& r) const;
  // The font of the description, counted; null when the font manager has none.
  QorPtr<IFont> Font();
  // Measures the text (text lock held by the caller).
  void MeasureLocked();
  // A new size (or, always, the size at the attach): measures and starts again 500 ms later.
  void Resized(const TPoint& size, bool always);
  // Starts (request 0) or continues (1 to 3) the scroll chain after delay ms.
  void Scroll(int32_t request, uint32_t delay);
  // The running scroll event among the pass's steps: kind 4, then 1, 2, 3, each from the newest.
  const StepRecord* RunningStep(const DrawContext* context);

  TextFace m_face;
  CriticalSection m_textLock;
  uint32_t m_mode = 0;
  int32_t m_speed = 10;
  int32_t m_pause = 0;
  TRect m_edges{0, 0, 0, 0};
  uint32_t m_layout = 0;
  uint32_t m_colour = 0xFF000000u;
  FontDesc m_font;
  text_scroll::Measure m_measure{0, false};
  TString<unsigned short> m_text;
  int32_t m_offset = 0;
  int32_t m_whitespace = 0;
  TPoint m_size{-1, -1};  // the size last measured for, to tell a resize from a move
};

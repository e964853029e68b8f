// ZmlScrollBar: the markup module's skinnable scroll bar, a toolkit scroll bar (IScrollbar) whose
// track, bar and two arrows are drawn with image styles of the interface where it supplies them and
// with the toolkit's colours elsewhere. Lists of skins make it by one of two class IDs (vertical,
// horizontal; in zml/IZmlModule.h), set its "scrolldest" and place it as a child element; the
// scrolling is the toolkit scroll bar's. ZmlScrollBarStyle is the image set a bar takes its look
// from (an interface's property set: image style names, thickness, minimum bar size).
//
// Threading: styled on the thread that configures the owner; drawn on the window's thread. The
// image references change only while styling.
//
// Ownership: the bar holds one reference on each of its four images; an arrow points at its image
// without one (the bar outlives its arrows).
#pragma once

#include <cstdint>

#include "framework/foundation/QorObject.h"
#include "toolkit/IScrollbar.h"
#include "toolkit/widgets/ButtonBase.h"
#include "zml/IZmlModule.h"

class IXmlElement;
class IZmlImageStyle;
class IZmlInterfaceDefinition;

// {DB3A6D98-4BF9-4B9D-BD86-DDBA3AA1917A}: the image set, also its only interface.
inline constexpr Guid CLSID_ZmlScrollBarStyle = {
    0xDB3A6D98, 0x4BF9, 0x4B9D, {0xBD, 0x86, 0xDD, 0xBA, 0x3A, 0xA1, 0x91, 0x7A}};

class ZmlScrollBarStyle final : public QorObject<ZmlScrollBarStyle, IQorObject> {
 public:
  static constexpr Face kFaces[] = {Face::Of<IQorObject>(CLSID_ZmlScrollBarStyle)};

  // Reads the element's attributes, looking each image name up in the interface; loaded after.
  void Load(IZmlInterfaceDefinition* interfaceDefinition, IXmlElement* element);
  int32_t GetThickness() const { return m_thickness; }
  int32_t MinimumBarSize() const { return m_minimumBar; }
  bool IsLoaded() const { return m_loaded; }
  // The background, bar, first and second button for an orientation (not counted; may be null).
  IZmlImageStyle* Background(bool horizontal) const {
    return horizontal ? m_horizontalBackground : m_verticalBackground;
  }
  IZmlImageStyle* Bar(bool horizontal) const { return horizontal ? m_horizontalBar : m_verticalBar; }
  IZmlImageStyle* Button(bool horizontal, bool second) const {
    return horizontal ? (second ? m_right : m_left) : (second ? m_down : m_up);
  }

 private:
  friend QorObject<ZmlScrollBarStyle, IQorObject>;
  ~ZmlScrollBarStyle();

  IZmlImageStyle* m_verticalBackground = nullptr;  // each counted
  IZmlImageStyle* m_verticalBar = nullptr;
  IZmlImageStyle* m_horizontalBackground = nullptr;
  IZmlImageStyle* m_horizontalBar = nullptr;
  IZmlImageStyle* m_up = nullptr;
  IZmlImageStyle* m_down = nullptr;
  IZmlImageStyle* m_left = nullptr;
  IZmlImageStyle* m_right = nullptr;
  int32_t m_thickness = 10;
  int32_t m_minimumBar = 10;
  bool m_loaded = false;
};

class ZmlScrollBar final : public ButtonBaseOf<IScrollbar> {
 public:
  ZmlScrollBar(IQorObject* outer, bool horizontal);
  ~ZmlScrollBar() override;

  void* GetInterface(const Guid& iid) override;
  int32_t Notify(int32_t code, intptr_t value) override;

  // The toolkit scroll bar's, forwarded.
  bool Scroll(int32_t type, int32_t amount) override;
  void GetThumbRange(int32_t track, int32_t* start, int32_t* end) override;
  int32_t GetPageSize() override;
  bool DrawFace(ISurface* target, const ButtonFadeState* fade) override;
  // The bar's own: images where it has them.
  bool DrawTrack(ISurface* target, int32_t orientation, const TRectF* track, const TRectF* thumb,
                 const ButtonFadeState* fade) override;
  bool DrawThumb(ISurface* target, int32_t orientation, const TRectF* track, const TRectF* thumb,
                 const ButtonFadeState* fade) override;
  IElement* CreateArrow(int32_t which) override;

  // Takes the look of a loaded style; without one, of the interface's "ZB2_Scrollbar" set; without
  // that, the toolkit's colours (the images stay as they were).
  void ApplyStyle(IZmlInterfaceDefinition* interfaceDefinition, ZmlScrollBarStyle* style);
  bool IsHorizontal() const { return m_horizontal; }

 private:
  IScrollbar* Toolkit();
  void Take(const ZmlScrollBarStyle& style);

  const bool m_horizontal;
  IZmlImageStyle* m_background = nullptr;  // each counted
  IZmlImageStyle* m_bar = nullptr;
  IZmlImageStyle* m_first = nullptr;
  IZmlImageStyle* m_second = nullptr;
};

// A bar made for the markup module's factory, counted once; null on failure.
IElement* NewZmlScrollBar(bool horizontal);

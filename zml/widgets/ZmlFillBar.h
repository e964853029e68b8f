// ZmlFillBar: the window type "FillBar", the slider of skins (volume, balance, seek): a bar drawn
// from two images ("barempty" before the position, "barfilled" after it, or the other way round
// for "left_to_right" and "bottom_to_top") with an optional "handle" image centred on the position.
// It is a markup window over the toolkit's position button (IPositionButton), which keeps the
// position and its range ("posbutton_min", "posbutton_max"), turns presses and drags into
// position changes and asks this window for the geometry (FillBarGeometry), the drawing and the
// redraw decision.
//
// Events: "OnQueryPosChange" (a pointer-driven change is about to happen; the script's result
// decides), "OnPosChange" ($params[0]["int"], ["real"]), "OnPosFinalized" (at the release) and
// "OnHoverPosChange" (every pointer movement, with the position under the pointer). Script
// methods: GetHover, SetHover, the 42 window methods and Get/SetRealPos, Get/SetIntPos,
// Get/SetMin, Get/SetMax.
//
// Threading: the geometry and the images are written at configuration, before the window shows;
// the position is the position button's. Drawing runs on the window's thread.
//
// Ownership: as ZmlWindowCore; the window holds one reference on each of its three images.
#pragma once

#include "toolkit/IPositionButton.h"
#include "zml/widgets/ZmlButtonKind.h"
#include "zml/widgets/ZmlFillBarGeometry.h"

class ZmlFillBar final : public ZmlButtonKindOf<IPositionButton> {
 public:
  explicit ZmlFillBar(IQorObject* outer);
  ~ZmlFillBar() override;

  int Build();
  void Configure(IZmlWindowDefinition* definition, IZmlInterfaceDefinition* interfaceDefinition) override;

  int32_t Notify(int32_t code, intptr_t value) override;
  int32_t PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) override;

  // The position button's, forwarded.
  int32_t GetValue() override;
  bool SetPosition(double position) override;
  bool SetValue(int32_t value) override;
  double GetPosition() override;
  bool IsDragging() override;
  TPoint* GetPressPoint(TPoint* out) override;
  int32_t ValueFromPoint(const TPoint* point) override;
  double PositionFromPoint(const TPoint* point) override;

  // The fill bar's own.
  bool DrawSlider(ISurface* target, const SliderDrawState* state) override;
  bool GetHandlePoint(TPoint* out, const TPoint* size, double position, bool vertical, bool reversed,
                      bool relative) override;
  bool ShouldRedraw(int32_t oldValue, double oldPosition, int32_t newValue, double newPosition) override;
  TRect* GetTrackRect(TRect* out) override;

  // Whether an event script's result lets a change go ahead: non-empty and neither "0" nor
  // "false" (without regard to case).
  static bool Allows(const TString<unsigned short>& result);

 private:
  IPositionButton* Slider() { return Lower(); }
  TPoint Size();
  // Runs a position event; the answer to the notification.
  int32_t PositionEvent(const char* name, IScriptObject* params);
  void ReleaseImages();

  FillBarGeometry m_geometry;
  bool m_drawFillRelative = false;
  IZmlImageStyle* m_empty = nullptr;   // counted
  IZmlImageStyle* m_filled = nullptr;  // counted
  IZmlImageStyle* m_handle = nullptr;  // counted
};

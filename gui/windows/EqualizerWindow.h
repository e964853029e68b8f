// EqualizerWindow: the window type CLSID_EqualizerWindowType, a band equalizer drawn as a curve over
// a grid whose band gains the user drags with the mouse. The window holds no link to any audio
// filter: the band count, the labels and the gains come from, and changes go to, four scripts the
// skin defines on the window itself ("GetNumBands", "GetBandFreqString", "GetBandGain",
// "SetBandGain"), which talk to the player's equalizer through its script object. Each script runs
// with the window's script object as "this" and its arguments as texts in "params".
//
// Window property: "font" (a font style of the interface; the window draws only when it is set and
// found), "background" (kept, not drawn). Presses reach the window where its definition's hit style
// takes them (hitstyle="ACTIVE" for the whole window), as for every markup window. Script methods (class "Quarn Equalizer Window"):
// UpdateDisplay (count, labels and gains read again) and UpdateBands (the gains of the known
// bands); both do nothing while a drag is in progress.
//
// Geometry: with W x H the element's size, n bands and F the font's height, the graph is W by
// H - 2F; band i stands at x = (i + 1) W / (n + 1); a gain g in -1..1 is drawn at
// top + G (1 - g) / 2. A point (x, y) selects band trunc((x - e / 2) / e), e = W / (n + 1), clamped
// to the bands, and gain 1 - 2 y / G clamped to -1..1.
//
// Threading: scripts, input and script methods run on the GUI thread, paints on the window's
// thread; the band array and the dragging flag are guarded by the window's lock, which is never
// held while a script runs (a script may call UpdateBands back).
//
// Ownership: the host holds the kind; the font description holds its own references.
#pragma once

#include <mutex>
#include <vector>

#include "framework/foundation/TString.h"
#include "surface/IFont.h"
#include "toolkit/element/ElementBase.h"

class IScriptObject;
class IZmlInterfaceDefinition;
class IZmlWindowDefinition;

namespace gui {

class EqualizerWindow final : public ElementBase {
 public:
  struct Band {
    TString<unsigned short> label;
    double gain = 0.0;
  };
  static constexpr int kMaxBands = 100;

  explicit EqualizerWindow(IQorObject* outer);
  ~EqualizerWindow() override;

  // The window a window-type class object hands out (in the host given); null on failure.
  static IElement* Make(IExtensionHost* host);
  // The type's configure step: the properties of the window's definition.
  static bool Configure(IElement* window, IZmlWindowDefinition* definition, IZmlInterfaceDefinition* interface);

  // The band under x and the gain at y, for n bands in a graph of width by graphHeight.
  static int BandAt(double x, double width, int bands);
  static double GainAt(double y, double graphHeight);

  void* GetInterface(const Guid& iid) override;
  bool Draw(ISurface* target, const DrawContext* context) override;
  int32_t Notify(int32_t code, intptr_t value) override;
  int32_t PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) override;

  // The script methods' work.
  void UpdateDisplay();
  void UpdateBands();
  std::vector<Band> Bands();

 private:
  void RegisterMethods();
  // Runs the window's script child of that name with the texts as params; false when the child is
  // missing or the call fails.
  bool RunScript(const char* name, std::initializer_list<TString<unsigned short>> arguments,
                 TString<unsigned short>* result);
  void SetGainAt(const TPoint& point);
  QorPtr<IFont> Font();
  void Redraw();

  std::mutex m_lock;
  std::vector<Band> m_bands;
  bool m_dragging = false;
  bool m_hasFont = false;
  FontDesc m_font;
  TString<unsigned short> m_background;
  bool m_methods = false;
};

}  // namespace gui

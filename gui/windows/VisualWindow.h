// VisualWindow: the window type CLSID_VisualWindowType, a visual shown in a skin's window. The
// kind stands in the window's extension host below the markup's Generic window (so the window
// has every Generic property, event and method besides its own): it owns an instance of a visual
// attached to the player it names, draws it over its area on every paint with its blend words and
// post effects, and may belong to a visual group of the visual control (gui/visual/IVisualControl.h),
// whose windows change together.
//
// Window properties: "player" (default "default"), "group" (none), "opacity" (1; stored in 256ths,
// and an opacity other than 1 adds 0x1000 to the alpha flags), "blendmode" (the plain copy),
// "background" and "foreground" (image style names). Script methods (class "Quarn Visual Window"):
// GetAssociatedPlayer, GetVisualGroup, SetVisualGroup("W"), NextVisual, PreviousVisual,
// SetVisual("U"), GetVisual ("%u"), EnablePostEffect("MB").
//
// Redrawing: while attached a timer runs on every pass of the window; it asks the instance whether
// a render would show something new (a new block of the audio heard) and only then invalidates
// the window, so a paused player's window is not redrawn.
//
// Threading: paints and the timer run on the window's thread, script methods and element events on
// the GUI thread. The visual lock guards switching the instance and is taken before the settings
// lock, which guards the names, the post-effect list and the instance itself.
//
// Ownership: the host holds the kind. The instance, the player and the post effects are counted.
#pragma once

#include <mutex>

#include "framework/foundation/TString.h"
#include "gui/visual/IVisualControl.h"
#include "toolkit/element/ElementBase.h"
#include "visual/IVisualHandler.h"

class IScriptObject;
class IZmlImageStyle;
class IZmlInterfaceDefinition;
class IZmlWindowDefinition;

namespace gui {

class VisualWindow final : public ElementBase, public IVisualGroupWindow {
 public:
  explicit VisualWindow(IQorObject* outer);
  ~VisualWindow() override;

  // The window a window-type class object hands out (in the host given); null on failure.
  static IElement* Make(IExtensionHost* host);
  // The type's configure step: the properties of the window's definition.
  static bool Configure(IElement* window, IZmlWindowDefinition* definition, IZmlInterfaceDefinition* interface);

  void* GetInterface(const Guid& iid) override;
  bool Draw(ISurface* target, const DrawContext* context) override;
  void OnTimer(const TimerRecord* record) override;
  int32_t Notify(int32_t code, intptr_t value) override;

  // IVisualGroupWindow (the visual control's calls)
  uint32_t GetCurrentVisual() override;
  void SetVisual(uint32_t moduleId) override;
  void SetPostEffect(const Guid& clsid, IVisualPostEffect* effect) override;
  void GetPostEffects(TArray<Guid>* clsids) override;
  int SendFilterMessage(const unsigned short* message, int32_t value) override;
  IPlayer* GetAssociatedPlayer() override;

  // The script methods' work.
  TString<unsigned short> PlayerName();
  TString<unsigned short> GroupName();
  void SetGroup(const TString<unsigned short>& group);
  void NextVisual(bool forward);
  void ScriptSetVisual(uint32_t moduleId);
  int EnablePostEffect(const Guid& clsid, bool enable);

  uint32_t PixelFlags() const { return m_blend.pixelFlags; }
  uint32_t AlphaFlags() const { return m_blend.alphaFlags; }
  uint32_t Opacity() const { return m_blend.opacity; }

 private:
  void Attached();
  void Destroyed();
  void RegisterMethods();
  // Makes an instance of the module attached to the player and puts it in place of the old one;
  // false (nothing changes) when none can be made. Under the visual lock.
  bool SwitchTo(uint32_t moduleId);
  void Redraw();
  QorPtr<IVisualControl> Control();

  std::mutex m_visualLock;
  QorPtr<IVisualHandler> m_handler;
  QorPtr<IPlayer> m_player;
  QorPtr<IVisualInstance> m_instance;
  uint32_t m_module = 0;
  VisualBlend m_blend;
  QorPtr<IZmlImageStyle> m_background;
  QorPtr<IZmlImageStyle> m_foreground;
  TString<unsigned short> m_playerName;
  TString<unsigned short> m_groupName;
  std::mutex m_settingsLock;
  PostEffectList m_effects;  // each effect counted
  QorPtr<IVisualControl> m_control;  // while in a group
  bool m_methods = false;
};

}  // namespace gui

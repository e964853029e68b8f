// PostEffect: the built-in post effect "Zimbrel1VisPostEffect" (IVisualPostEffect.h): fade, blur,
// smoke and zoom over a visual's work surface, in that order.
//
//   fade (0 to 1, default 4/7)   every byte b becomes b - b / 2^k, k = max(1, truncate((1 - fade) x 7)):
//                                fade 1 keeps the most (k 1), 4/7 gives k 3; fade 0 applies nothing
//   blur (default off)           a box blur over 3 x 3 pixels
//   smoke (default on)           the upper half rises and the lower half falls, away from the middle
//   zoom (-1 to 1, default 0.6)  the picture is zoomed about its centre by zoom x 32 (a scale of
//                                256ths: negative shrinks, positive enlarges); 0 applies nothing
//
// Settings ("Fade", "Blur", "Smoke", "Zoom") are read from the section of the prefs LoadSettings is
// given, clamped into range; the effect keeps a copy of that accessor, so the message
// "reloadzb1vissettings" reads the same section again (the settings page's changes).
//
// Threading: the lock guards the four values; Apply works on a snapshot.
#pragma once

#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/QorObject.h"
#include "visual/IVisualPostEffect.h"

namespace visual {

class PostEffect final : public QorObject<PostEffect, IVisualPostEffect> {
 public:
  static constexpr Face kFaces[] = {Face::None()};

  PostEffect();
  ~PostEffect();

  int GetString(const unsigned short* name, TString<unsigned short>* out) override;
  int GetBool(const unsigned short* name, int32_t* out) override;
  int GetDouble(const unsigned short* name, double* out) override;
  int EnumProperties(PropertyList* list) override;
  int SetString(const unsigned short* name, const unsigned short* value) override;
  int SetBool(const unsigned short* name, int32_t value) override;
  int SetDouble(const unsigned short* name, double value) override;
  int LoadSettings(IPrefs* prefs) override;
  int SaveSettings(IPrefs* prefs) override;
  int SendFilterMessage(const unsigned short* text, int32_t value) override;
  bool Apply(ISurface* surface) override;

 private:
  struct Values {
    double fade = 4.0 / 7.0;
    double zoom = 0.6;
    bool blur = false;
    bool smoke = true;
  };
  // Under the lock: the values stored in the prefs' open section.
  void ReadFrom(IPrefs* prefs);

  CriticalSection m_lock;
  Values m_values;
  IPrefs* m_prefs = nullptr;  // counted; the copy LoadSettings keeps
};

}  // namespace visual

// The entry points of zb2_visual: the class CLSID_VisualHandler, whose class object makes the
// process's visual handler, the audio tap every playing chain carries, the built-in post effect and
// its settings page (IVisualHandler.h), and the full-screen visual (IFullScreenVis.h). The class is
// a member of CATID_VisPostEffects too.
//
// The last detach destroys the handler, and with it every loaded plug-in, before the framework
// binding goes; then the crash guard lets go of its signal handlers.
#include "framework/foundation/ComponentLibrary.h"
#include "platform/CrashGuard.h"
#include "visual/IFullScreenVis.h"
#include "visual/IVisualFilter.h"
#include "visual/VisualHandler.h"
#include "visual/effects/PostEffect.h"
#include "visual/effects/PostEffectPage.h"
#include "visual/fullscreen/FullScreenOutput.h"
#include "visual/fullscreen/FullScreenVis.h"
#include "visual/tap/VisualFilter.h"

namespace {

int Create(const ComponentClass&, const Guid& iid, void** out, IQorObject*) {
  if (!out) return kErrInvalidParameter;
  *out = nullptr;
  if (iid == IID_VisualHandler) {
    visual::VisualHandler* handler = visual::VisualHandler::Instance();
    if (!handler) return kErrOutOfMemory;
    *out = static_cast<IVisualHandler*>(handler);
    return kOk;
  }
  if (iid == IID_VisualFilter || iid == IID_AudioModule) {
    visual::VisualHandler* handler = visual::VisualHandler::Instance();
    if (!handler) return kErrOutOfMemory;
    return HandOutNew<visual::VisualFilter, IAudioModule>(out, handler, handler->Store());
  }
  if (iid == IID_FullScreenVis) return HandOutNew<visual::FullScreenVis, IFullScreenVis>(out);
  if (iid == IID_VisualPostEffect) return HandOutNew<visual::PostEffect, IVisualPostEffect>(out);
  if (iid == IID_SettingsPage) return HandOutNew<SettingsPage, ISettingsPage>(out, visual::kPostEffectPage);
  return kErrUnknownType;
}

void Teardown() {
  // The full-screen outputs draw through the handler's visuals: they end first.
  visual::FullScreenOutput::StopAll();
  visual::VisualHandler::DestroyInstance();
  platform::ReleaseCrashGuard();
}

const ComponentClass kClasses[] = {
    {CLSID_VisualHandler, "Visual handler", nullptr, &Create},
    {CLSID_VisualHandler, "Zimbrel1 Vis Effects", &CATID_VisPostEffects, &Create},
};

}  // namespace

ZB_COMPONENT_LIBRARY(kClasses, &Teardown)

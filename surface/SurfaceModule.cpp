// The entry points of surface: the class "tovrin surface" and its factory: a new surface, system font
// renderer or image font per request, the library's colour ramps, processor mode and font manager.
#include "framework/foundation/ComponentLibrary.h"
#include "framework/foundation/QorObject.h"
#include "surface/IFontManager.h"
#include "surface/IImageFont.h"
#include "surface/ISurface.h"
#include "surface/ISystemFontRenderer.h"
#include "surface/ProcessorMode.h"
#include "surface/Surface.h"
#include "surface/SurfaceLibrary.h"
#include "surface/fonts/ImageFont.h"
#include "surface/fonts/SystemFontRenderer.h"
#include "surface/ramps/ColorRamps.h"

namespace {

template <class Object, class Interface>
int Shared(void** out) {
  Interface* face = &Object::Instance();
  face->AddRef();
  *out = face;
  return kOk;
}

int CreateSurfaceObject(const ComponentClass&, const Guid& iid, void** out, IQorObject*) {
  if (iid == IID_Surface) return HandOutNew<Surface, ISurface>(out);
  if (iid == IID_ColorRamps) return Shared<ColorRamps, IColorRamps>(out);
  if (iid == IID_ProcessorMode) return Shared<ProcessorMode, IProcessorMode>(out);
  if (iid == IID_SystemFontRenderer) return HandOutNew<SystemFontRenderer, ISystemFontRenderer>(out);
  if (iid == IID_ImageFont) return HandOutNew<ImageFont, IImageFont>(out);
  if (iid == IID_FontManager) {
    IFontManager* manager = LibraryFontManager();
    *out = manager;
    if (!manager) return kErrOutOfMemory;
    manager->AddRef();
    return kOk;
  }
  return kErrUnknownType;
}

const ComponentClass kClasses[] = {
    {CLSID_SurfaceModule, "tovrin surface", nullptr, &CreateSurfaceObject},
};

}  // namespace

// DLLAttach is the library's own: its first attach sets up the tables, the font manager, the image
// loaders and the coverage library (SurfaceLibrary.h). The colour ramps and the processor mode live
// as long as the library.
ZB_COMPONENT_LIBRARY_ATTACH(kClasses, SurfaceLibraryAttach)

// The entry points of rastio, the image loader library: the PSD reader's factory and the two
// generic loaders. The class table registers three factory lines (PSD, JPEG, raw), then the two
// loaders' lines in the image-loader category, in that order.
//
#include "framework/foundation/ComponentLibrary.h"
#include "imageloaders/GenericLoader.h"
#include "imageloaders/PsdImage.h"

namespace {

// The PSD loader's class object: a new reader for IID_PsdImage.
class PsdLoaderFactory final : public QorObject<PsdLoaderFactory, IQorFactory> {
 public:
  static constexpr Face kFaces[] = {Face::None()};
  int CreateInstance(const Guid& iid, void** out, IQorObject*) override {
    if (!out) return kErrInvalidParameter;
    *out = nullptr;
    if (iid != IID_PsdImage) return kErrUnknownType;
    return HandOutNew<PsdImage, IPsdImage>(out);
  }
};

// Each class has a class object of its own: a generic loader's is the loader itself, the PSD
// loader's makes readers.
int PsdLoaderClass(IQorFactory** out) {
  void* made = nullptr;
  const int rc = HandOutNew<PsdLoaderFactory, IQorFactory>(&made);
  *out = static_cast<IQorFactory*>(made);
  return rc;
}

template <const ImageLoaderKind& Kind>
int GenericLoaderClass(IQorFactory** out) {
  void* made = nullptr;
  const int rc = HandOutNew<GenericLoader, IQorFactory>(&made, Kind);
  *out = static_cast<IQorFactory*>(made);
  return rc;
}

const ComponentClass kClasses[] = {
    {CLSID_PsdLoader, "psd loader", nullptr, nullptr, nullptr, &PsdLoaderClass},
    {CLSID_JpegLoader, "jpg loader", nullptr, nullptr, nullptr, &GenericLoaderClass<kJpegLoaderKind>},
    {CLSID_RawLoader, "raw loader", nullptr, nullptr, nullptr, &GenericLoaderClass<kRawLoaderKind>},
    // A class listed again writes only its analog line.
    {CLSID_JpegLoader, "jpg loader", &CATID_ImageLoaders, nullptr, nullptr, &GenericLoaderClass<kJpegLoaderKind>},
    {CLSID_RawLoader, "raw loader", &CATID_ImageLoaders, nullptr, nullptr, &GenericLoaderClass<kRawLoaderKind>},
};

}  // namespace

ZB_COMPONENT_LIBRARY(kClasses, nullptr)

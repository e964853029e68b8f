// The entry points of rastio, the image loader library: the PSD reader's factory and the two
// generic loaders. The class table registers three factory lines (PSD, JPEG, raw), then the two
// loaders' lines in the image-loader category, in that order.
//
// QOFactory is written out: a generic loader's class object is the loader itself (GenericLoader),
// and the PSD loader's makes readers; the table's rows only register.
#include <iterator>
#include <new>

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

// Never called: QOFactory makes every class object itself.
int RegisterOnly(const ComponentClass&, const Guid&, void**, IQorObject*) { return kErrUnknownType; }

const ComponentClass kClasses[] = {
    {CLSID_PsdLoader, "psd loader", nullptr, &RegisterOnly},
    {CLSID_JpegLoader, "jpg loader", nullptr, &RegisterOnly},
    {CLSID_RawLoader, "raw loader", nullptr, &RegisterOnly},
    // A class listed again writes only its analog line.
    {CLSID_JpegLoader, "jpg loader", &CATID_ImageLoaders, &RegisterOnly},
    {CLSID_RawLoader, "raw loader", &CATID_ImageLoaders, &RegisterOnly},
};

}  // namespace

ZB_EXPORT int DLLAttach(int op) { return QorComponentAttach(op, nullptr); }

ZB_EXPORT int QOFactory(const Guid& clsid, IQorFactory** out) {
  if (!out) return kErrInvalidParameter;
  *out = nullptr;
  void* made = nullptr;
  int rc = kErrUnknownType;
  if (clsid == CLSID_PsdLoader)
    rc = HandOutNew<PsdLoaderFactory, IQorFactory>(&made);
  else if (clsid == CLSID_JpegLoader)
    rc = HandOutNew<GenericLoader, IQorFactory>(&made, kJpegLoaderKind);
  else if (clsid == CLSID_RawLoader)
    rc = HandOutNew<GenericLoader, IQorFactory>(&made, kRawLoaderKind);
  *out = static_cast<IQorFactory*>(made);
  return rc;
}

ZB_EXPORT int RegisterQOR(bool add, IQorRegistrar* registrar, const unsigned short* path) {
  return ComponentRegister(kClasses, std::size(kClasses), add, registrar, path);
}

/*
 * Chooses a decoder by name: one object serves as factory and loader, and Load runs its kind's
 * decoder only after the name test passes.
 */
#include "imageloaders/GenericLoader.h"

#include <string>

#include "framework/foundation/BasicErrors.h"
#include "imageloaders/JpegLoader.h"
#include "imageloaders/RawLoader.h"

namespace {

const char* const kJpegTexts[] = {"jpg", "jpeg"};
const char* const kRawTexts[] = {"raw"};

}  // namespace

namespace {
// A function pointer carries no default arguments, so this wrapper supplies JpegLoad's default
// limits.
bool JpegLoadDefault(TFile* file, ISurface* target) { return JpegLoad(file, target); }
}  // namespace

const ImageLoaderKind kJpegLoaderKind{kJpegTexts, 2, &JpegLoadDefault};
const ImageLoaderKind kRawLoaderKind{kRawTexts, 1, &RawLoad};

bool NameSelectsLoader(const char* name, const ImageLoaderKind& kind) {
  if (!name) return false;
  std::string lowered(name);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // A match anywhere counts, not just an extension: "MyJPG.bin" becomes "myjpg.bin" and selects
  // the JPEG kind.
  for (int i = 0; i < kind.textCount; ++i)
    if (lowered.find(kind.texts[i]) != std::string::npos) return true;
  return false;
}

int GenericLoader::CreateInstance(const Guid& iid, void** out, IQorObject*) {
  if (!out) return kErrInvalidParameter;
  *out = nullptr;
  if (iid != IID_ImageLoader) return kErrUnknownType;
  // The caller's reference to this same object; no new loader is made.
  AddRef();
  *out = static_cast<IImageLoader*>(this);
  return kOk;
}

bool GenericLoader::Load(ISurface* target, TFile* file, const char* name) {
  if (!NameSelectsLoader(name, m_kind) || !target || !file) return false;
  return m_kind.load(file, target);
}

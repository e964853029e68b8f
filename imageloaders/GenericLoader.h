// GenericLoader: the object behind each of the library's generic image loaders, its class factory
// and its IImageLoader face in one, with one count: every CreateInstance of one factory hands out
// the same object's loader face. A kind gives the texts a part name must contain and the decoder.
//
// Threading: no state between calls (see imageloaders/IImageLoader.h).
#pragma once

#include "framework/IQorLibrary.h"
#include "framework/foundation/QorObject.h"
#include "imageloaders/IImageLoader.h"

struct ImageLoaderKind {
  const char* const* texts;  // the loader acts when the lowered name contains one of them
  int textCount;
  bool (*load)(TFile* file, ISurface* target);
};

extern const ImageLoaderKind kJpegLoaderKind;
extern const ImageLoaderKind kRawLoaderKind;

// The name test: the name's letters A to Z lowered, then searched for each text anywhere in it.
bool NameSelectsLoader(const char* name, const ImageLoaderKind& kind);

class GenericLoader final : public QorObject<GenericLoader, IQorFactory, IImageLoader> {
 public:
  // The factory face answers no interface ID, and so does the loader face it forwards to.
  static constexpr Face kFaces[] = {Face::None()};

  explicit GenericLoader(const ImageLoaderKind& kind) : m_kind(kind) {}
  ~GenericLoader() = default;

  // IID_ImageLoader only: this object's loader face, counted once more.
  int CreateInstance(const Guid& iid, void** out, IQorObject* outer) override;
  bool Load(ISurface* target, TFile* file, const char* name) override;

 private:
  const ImageLoaderKind& m_kind;
};

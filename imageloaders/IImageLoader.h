// IImageLoader: a loader of one kind of image file into a surface. The image loader library (rastio)
// serves two, for JPEG and for the system's raw images, as members of the image-loader category; the
// surface library makes every member once at its first attach and ISurface::LoadImage asks them in
// category order until one answers true.
//
// Threading: a loader keeps no state between calls, so one loader may serve several threads at
// once, each with its own surface and file.
//
// Ownership: the loader neither keeps nor releases the surface or the file; the file's content is
// locked only for the call.
//
// Answers: QueryInterface answers -15 for every interface ID. Slot 3, Load(target, file, name):
// the loader acts only when the name, with its letters A to Z lowered, contains the loader's text
// anywhere (the JPEG loader "jpg" or "jpeg", the raw loader "raw"); otherwise it answers false and
// touches neither the file nor the surface. Acting, it decodes the file's whole content and
// (re)creates the target with the image's size: true only when the surface was created, locked and
// filled; false for content it cannot decode, which leaves the target as it was.
#pragma once

#include "framework/IQorObject.h"

class ISurface;
class TFile;

// {C7649F8E-D004-4882-88B1-8E76D9F7F1E0}
inline constexpr Guid CATID_ImageLoaders = {
    0xC7649F8E, 0xD004, 0x4882, {0x88, 0xB1, 0x8E, 0x76, 0xD9, 0xF7, 0xF1, 0xE0}};
// {53218F16-5476-4057-831B-9A5F1D2BB969}
inline constexpr Guid IID_ImageLoader = {0x53218F16, 0x5476, 0x4057, {0x83, 0x1B, 0x9A, 0x5F, 0x1D, 0x2B, 0xB9, 0x69}};

// The two loaders of the image loader library. The raw loader's class ID is the interface's ID.
// {5FB01985-474E-45A3-A335-C9B1DCEF520C}
inline constexpr Guid CLSID_JpegLoader = {0x5FB01985, 0x474E, 0x45A3, {0xA3, 0x35, 0xC9, 0xB1, 0xDC, 0xEF, 0x52, 0x0C}};
inline constexpr Guid CLSID_RawLoader = IID_ImageLoader;

class IImageLoader : public IQorObject {
 public:
  virtual bool Load(ISurface* target, TFile* file, const char* name) = 0;

 protected:
  ~IImageLoader() = default;
};

// surface_font_sheet <file.png>: draws the font sheet (both kinds of font, several sizes and
// styles, the layout in boxes) and writes it as a PNG.
#include <cstdio>
#include <cstdlib>

#include "framework/foundation/QorClient.h"
#include "surface/ISurface.h"
#include "surface/fonts/tests/FontSheet.h"
#include "testsupport/PngFile.h"
#include "testsupport/TestSupport.h"
#include "zb_test_paths.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: surface_font_sheet <file.png>\n");
    return 2;
  }
  setenv("QOR_LIBRARY_PATH", testsupport::TestLibraryConfig().c_str(), 1);
  setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
  if (!QorClient::Attach(nullptr, nullptr)) {
    std::fprintf(stderr, "surface_font_sheet: the framework cannot be bound\n");
    return 1;
  }
  int rc = 1;
  void* out = nullptr;
  if (QorClient::CreateInstance(CLSID_SurfaceModule, IID_Surface, &out, nullptr) == 0) {
    ISurface* s = static_cast<ISurface*>(out);
    SurfaceLockInfo info;
    if (s->CreateSized(fontsheet::kWidth, fontsheet::kHeight, false) && fontsheet::Draw(s) &&
        s->Lock(&info, kSurfaceRead)) {
      const uint32_t* p = static_cast<const uint32_t*>(info.pixels);
      if (testsupport::WritePng(argv[1], info.width, info.height, false,
                                [&](int x, int y) { return p[y * info.pitch + x]; }))
        rc = 0;
      s->Unlock(&info, kSurfaceRead);
    }
    s->Release();
  }
  if (rc) std::fprintf(stderr, "surface_font_sheet: the sheet could not be drawn or written to %s\n", argv[1]);
  QorClient::Detach();
  return rc;
}

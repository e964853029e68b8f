/*
 * Binds the framework, has the library's factory make a surface, runs the caller's draw function
 * on it and writes the locked pixels as a PNG. The exit code starts as failure and turns to 0 only
 * once the file is written. Lock, surface and binding are given back in reverse order.
 */
#include "surface/tests/SheetWriter.h"

#include <cstdio>
#include <cstdlib>

#include "framework/foundation/QorClient.h"
#include "testsupport/PngFile.h"
#include "testsupport/TestSupport.h"
#include "zb_test_paths.h"

int WriteSheetProgram(int argc, char** argv, const char* program, int32_t width, int32_t height, bool alpha,
                      bool (*draw)(ISurface* sheet)) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <file.png>\n", program);
    return 2;
  }
  // The final 1 replaces values inherited from the shell, so the test configuration wins.
  setenv("QOR_LIBRARY_PATH", testsupport::TestLibraryConfig().c_str(), 1);
  setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
  if (!QorClient::Attach(nullptr, nullptr)) {
    std::fprintf(stderr, "%s: the framework cannot be bound\n", program);
    return 1;
  }
  int rc = 1;
  void* out = nullptr;
  if (QorClient::CreateInstance(CLSID_SurfaceModule, IID_Surface, &out, nullptr) == 0) {
    ISurface* s = static_cast<ISurface*>(out);
    SurfaceLockInfo info;
    if (s->CreateSized(width, height, false) && draw(s) && s->Lock(&info, kSurfaceRead)) {
      const uint32_t* p = static_cast<const uint32_t*>(info.pixels);
      // The pitch counts pixels, not bytes, because p is a 32-bit pointer.
      if (testsupport::WritePng(argv[1], info.width, info.height, alpha,
                                [&](int x, int y) { return p[y * info.pitch + x]; }))
        rc = 0;
      s->Unlock(&info, kSurfaceRead);
    }
    s->Release();
  }
  if (rc) std::fprintf(stderr, "%s: the sheet could not be drawn or written to %s\n", program, argv[1]);
  QorClient::Detach();
  return rc;
}

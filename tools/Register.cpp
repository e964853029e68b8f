// zb2_register: writes a library configuration file by asking the framework to
// register each given component library (IQorRegistrar::RegisterLibrary), so
// every library's own RegisterQOR decides what it adds.
//
//   zb2_register [--remove] --config-dir DIR LIBRARY...
//
// The framework is found as every client finds it (QOR_SHARED_PATH, else
// qor.so in DIR, else the registry value, else the library search path). The
// lines go to DIR/qorlib.conf, with the libraries' absolute paths.
#include <cstdio>
#include <cstring>

#include "framework/IQorLibrary.h"
#include "framework/foundation/QorClient.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: zb2_register [--remove] --config-dir DIR LIBRARY...\n");
  return 2;
}

TString<unsigned short> Wide(const char* s) {
  TString<unsigned short> w;
  w.AssignA(s);
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  bool add = true;
  const char* configDir = nullptr;
  int first = 1;
  for (; first < argc && argv[first][0] == '-'; ++first) {
    if (std::strcmp(argv[first], "--remove") == 0) {
      add = false;
    } else if (std::strcmp(argv[first], "--config-dir") == 0 && first + 1 < argc) {
      configDir = argv[++first];
    } else {
      return Usage();
    }
  }
  if (!configDir || first >= argc) return Usage();

  TString<unsigned short> dir = Wide(configDir);
  if (!QorClient::Attach(nullptr, dir.Chars())) {
    std::fprintf(stderr, "zb2_register: the framework library qor.so could not be loaded\n");
    return 1;
  }
  IQorRegistrar* registrar = nullptr;
  int failures = 0;
  if (!QorClient::GetRegistrar(&registrar)) {
    std::fprintf(stderr, "zb2_register: the framework offers no registrar\n");
    failures = 1;
  } else {
    for (int i = first; i < argc; ++i) {
      // A registry of its own that writes only to DIR/qorlib.conf, never to a
      // file named by QOR_LIBRARY_PATH.
      int rc = registrar->RegisterLibrary(add, Wide(argv[i]).Chars(), kRegisterIntoConfigDirectory, dir.Chars());
      if (rc < 0) {
        std::fprintf(stderr, "zb2_register: %s: %s failed (%d)\n", argv[i], add ? "registration" : "removal", rc);
        ++failures;
      }
    }
    registrar->Release();
  }
  QorClient::Detach();
  return failures ? 1 : 0;
}

// qor_probe CONFIG_DIR: a client program for the framework tests. It binds the
// framework as every client does, creates the two test classes (the first one
// from two threads at once) and checks that each library attached once.
// Prints the QOR_SHARED_PATH it ended with; exits 0 when all went well.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <thread>

#include "framework/foundation/QorClient.h"
#include "framework/qor/tests/components/TestComponent.h"

namespace {
ITestObject* Make(const Guid& clsid) {
  void* out = nullptr;
  return QorClient::CreateInstance(clsid, IID_TestObject, &out, nullptr) == 0 ? static_cast<ITestObject*>(out)
                                                                                : nullptr;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  TString<unsigned short> dir;
  dir.AssignA(argv[1]);
  if (!QorClient::Attach(dir.Chars(), nullptr)) return 3;
  const char* shared = std::getenv("QOR_SHARED_PATH");
  std::printf("%s\n", shared ? shared : "");

  ITestObject* a[2] = {nullptr, nullptr};
  std::thread t1([&] { a[0] = Make(CLSID_TestA); });
  std::thread t2([&] { a[1] = Make(CLSID_TestA); });
  t1.join();
  t2.join();
  ITestObject* b = Make(CLSID_TestB);
  int rc = 0;
  if (!a[0] || !a[1] || !b) rc = 4;
  else if (a[0]->AttachCount() != 1 || b->AttachCount() != 1 || a[0]->Which() != 1 || b->Which() != 2) rc = 5;
  for (ITestObject* o : {a[0], a[1], b})
    if (o) o->Release();
  QorClient::Detach();
  return rc;
}

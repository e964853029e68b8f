// IoWorksModule: the class object of the ioworks library (see IIoWorksModule.h).
// Its QueryInterface answers -15 for everything; CreateInstance hands out the
// services. The module's singletons live in IoWorksModule.cpp.
#pragma once

#include <atomic>

#include "framework/IQorObject.h"

class IoWorksModule : public IQorFactory {
 public:
  int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override;
  int AddRef() override;
  int Release() override;
  // -15 for an unknown service (out null), -3 when it could not be made.
  int CreateInstance(const Guid& service, void** out, IQorObject* outer) override;
  virtual ~IoWorksModule() = default;

 private:
  std::atomic<int> m_refs{0};
};

// Releases the singletons in teardown order (the module's last detach).
void IoWorksTeardown();

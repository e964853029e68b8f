// The framework's error registry as every ioworks area fetches it.
//
// Threading: a call into the framework (its load lock may be taken). Never
// call it while holding a lock that the module's teardown takes (the
// singleton and instance locks, the preference store's lock): the teardown
// runs under the framework's load lock, so the two orders would meet. Fetch
// first, then lock, and hand the registry in.
#pragma once

#include "framework/IErrorStrings.h"
#include "framework/IQorObject.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"

// The base of the first set a fresh registry registers: the codes an area
// answers when it has no registry are those its set would get there (the
// position-th code is kFirstSetBase - position).
constexpr int kFirstSetBase = -257;

// The registry, counted; empty while the framework is not bound.
inline QorPtr<IErrorStrings> FrameworkErrorRegistry() {
  QorPtr<IErrorStrings> registry;
  if (QorClient::IsBound() &&
      QorClient::CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, registry.Out(), nullptr) != kOk)
    registry.Reset();
  return registry;
}

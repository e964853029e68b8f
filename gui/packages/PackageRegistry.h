// PackageRegistry: the interface packages that are mounted while windows of their interfaces are
// open. Mount hands out an interface's definition, loading the package's "index.zml" the first time
// one of its interfaces is asked for; each window holds one use of its interface, and the package
// is let go with the last use of its last interface.
//
// A package is the same mounted package only for the same path (without case) and the same stamp:
// a package file that changed since it was mounted is mounted anew.
//
// Threading: any thread; the list is guarded by the registry's lock. Documents are loaded under it
// (two windows of one package never load it twice).
//
// Ownership: the registry holds each package's document and one reference per interface entry;
// Mount counts the definition it hands out for the caller, who gives the use back with Release and
// drops that reference too.
#pragma once

#include <vector>

#include "framework/IQorObject.h"
#include "framework/foundation/CriticalSection.h"
#include "gui/packages/InterfaceInfo.h"
#include "zml/markup/IZmlDocument.h"
#include "zml/markup/IZmlInterfaceDefinition.h"

namespace gui {

struct GuiServices;

class PackageRegistry {
 public:
  explicit PackageRegistry(GuiServices& services) : m_services(services) {}
  ~PackageRegistry() = default;
  PackageRegistry(const PackageRegistry&) = delete;
  PackageRegistry& operator=(const PackageRegistry&) = delete;

  // The interface's definition, counted for the caller, with one more use; null when its package
  // cannot be opened or loaded (reported on the console) or holds no such interface.
  QorPtr<IZmlInterfaceDefinition> Mount(const InterfaceInfo& info);
  // One more use of a definition Mount handed out; false when it is none of the registry's.
  bool Retain(IZmlInterfaceDefinition* definition);
  // One use fewer; at none the entry goes, and a package without entries is let go. False when the
  // definition is none of the registry's.
  bool Release(IZmlInterfaceDefinition* definition);

  int MountedPackageCount() const;
  int UseCount(IZmlInterfaceDefinition* definition) const;  // 0 for one not held

 private:
  struct Entry {
    TString<unsigned short> uniqueName;
    int uses;
    QorPtr<IZmlInterfaceDefinition> definition;
  };
  struct Package {
    TString<unsigned short> path;
    PackageStamp stamp;
    QorPtr<IZmlDocument> document;
    std::vector<Entry> entries;
  };

  GuiServices& m_services;
  mutable CriticalSection m_lock;
  std::vector<Package> m_packages;
};

}  // namespace gui

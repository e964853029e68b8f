/*
 * Shares loaded package documents among the users of their interfaces. Mount returns a definition
 * and counts one use, loading the package only if no document with the same path and stamp is
 * held. Retain adds a use and Release takes one away; the last one drops the entry, and the
 * package goes with its last entry. Each successful Mount or Retain therefore needs its own
 * Release.
 */
#include "gui/packages/PackageRegistry.h"

#include "framework/foundation/PathUtils.h"
#include "gui/packages/PackageDocuments.h"
#include "gui/packages/PackageKinds.h"

namespace gui {

QorPtr<IZmlInterfaceDefinition> PackageRegistry::Mount(const InterfaceInfo& info) {
  // Held through loading too, so two threads mounting the same package cannot both load it.
  LockGuard guard(m_lock);
  Package* package = nullptr;
  // The stamp must match exactly, so a package rewritten since is loaded afresh beside the old
  // document, which stays until its own uses are released.
  for (Package& p : m_packages)
    if (CompareTextW(p.path.Chars(), info.path.Chars(), false) == 0 && p.stamp == info.stamp) package = &p;
  if (package) {
    for (Entry& entry : package->entries)
      if (entry.uniqueName == info.uniqueName) {
        ++entry.uses;
        return entry.definition;
      }
    QorPtr<IZmlInterfaceDefinition> definition = FindInterface(package->document.Get(), info.uniqueName);
    if (!definition) return definition;
    package->entries.push_back(Entry{info.uniqueName, 1, definition});
    return definition;
  }
  QorPtr<IArchive> archive = OpenPackage(info.path);
  if (!archive) return QorPtr<IZmlInterfaceDefinition>();
  const LoadedDocument loaded = LoadPackageDocument(m_services, archive.Get(), kPackageIndex);
  if (!loaded.document) {
    ReportDocumentError(m_services, loaded, kPackageIndex);
    return QorPtr<IZmlInterfaceDefinition>();
  }
  QorPtr<IZmlInterfaceDefinition> definition = FindInterface(loaded.document.Get(), info.uniqueName);
  // The package is stored only once the definition is found. Every package held thus has at least
  // one entry, and Release relies on that to know when to drop it.
  if (!definition) return definition;
  m_packages.push_back(Package{info.path, info.stamp, loaded.document, {Entry{info.uniqueName, 1, definition}}});
  return definition;
}

bool PackageRegistry::Retain(IZmlInterfaceDefinition* definition) {
  LockGuard guard(m_lock);
  for (Package& package : m_packages)
    for (Entry& entry : package.entries)
      if (entry.definition.Get() == definition) {
        ++entry.uses;
        return true;
      }
  return false;
}

bool PackageRegistry::Release(IZmlInterfaceDefinition* definition) {
  // What goes is let go after the lock is left: a document's teardown may take locks of its own.
  Package gone;
  // Locals are destroyed in reverse order: the guard unlocks first, then the definition goes, then
  // the package with its document. Declaring them in another order would undo this.
  QorPtr<IZmlInterfaceDefinition> dropped;
  LockGuard guard(m_lock);
  for (size_t p = 0; p < m_packages.size(); ++p) {
    std::vector<Entry>& entries = m_packages[p].entries;
    for (size_t e = 0; e < entries.size(); ++e) {
      if (entries[e].definition.Get() != definition) continue;
      // With two uses the first Release leaves one and returns here; the second goes on to drop
      // the entry. True means the definition was known, not that it was freed.
      if (--entries[e].uses > 0) return true;
      dropped = entries[e].definition;
      entries.erase(entries.begin() + static_cast<long>(e));
      if (entries.empty()) {
        // Moved out before the erase, so that the document outlives the lock instead of being
        // destroyed inside it.
        gone = std::move(m_packages[p]);
        m_packages.erase(m_packages.begin() + static_cast<long>(p));
      }
      return true;
    }
  }
  return false;
}

int PackageRegistry::MountedPackageCount() const {
  LockGuard guard(m_lock);
  return static_cast<int>(m_packages.size());
}

int PackageRegistry::UseCount(IZmlInterfaceDefinition* definition) const {
  LockGuard guard(m_lock);
  for (const Package& package : m_packages)
    for (const Entry& entry : package.entries)
      if (entry.definition.Get() == definition) return entry.uses;
  // Zero stands for a definition that is not mounted, since an entry is erased as soon as its uses
  // reach zero.
  return 0;
}

}  // namespace gui

// InterfaceEnumerator: which interfaces (skins) are installed. At start it reads the packages in
// the folder the preference "interface_path" names (section "zimbrel/gui/quarn"; default the
// program's "interfaces" folder), each package's "index.zml", and remembers what it read in a file
// registry kept in that section: a package file that has not changed since is restored from that
// record at the next start without being opened. Script methods and dropped files install and
// remove interfaces through it later.
//
// Warnings (console level 6) name every package left out and why; only an empty list at the start
// is an error (level 7).
//
// A package's unique names must be longer than 12 characters, and unique: of two packages that
// name the same one, the one written later wins (to the second), whichever is read first, also
// when they are restored from the record.
//
// Threading: any thread (installs may come from the add-files worker while the GUI thread reads);
// the list and the file registry are guarded by the enumerator's lock, look-ups copy records out.
// The GUI object is told of changes after the lock is left.
#pragma once

#include <functional>
#include <vector>

#include "framework/IQorObject.h"
#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/TArray.h"
#include "gui/packages/InterfaceInfo.h"
#include "ioworks/files/IFileRegistry.h"

class IXmlElement;

namespace gui {

struct GuiServices;

class InterfaceEnumerator {
 public:
  explicit InterfaceEnumerator(GuiServices& services);
  ~InterfaceEnumerator();
  InterfaceEnumerator(const InterfaceEnumerator&) = delete;
  InterfaceEnumerator& operator=(const InterfaceEnumerator&) = delete;

  // Finds every installed interface; true when at least one was found.
  bool Init();
  // Installs the packages at path (a package folder, or a file or pattern); the number added.
  int AddInterfaces(const TString<unsigned short>& path);
  // Forgets the path and every interface whose package lies under it; the number removed.
  int RemovePath(const TString<unsigned short>& path);

  bool FindByUniqueName(const TString<unsigned short>& uniqueName, InterfaceInfo* out) const;
  bool GetInfo(uint32_t id, InterfaceInfo* out) const;
  std::vector<uint32_t> ListIds() const;
  std::vector<InterfaceInfo> List() const;  // copies, in the order added
  bool RemoveById(uint32_t id);
  bool RemoveByUniqueName(const TString<unsigned short>& uniqueName);

  // The folder searched: the preference "interface_path".
  TString<unsigned short> InterfaceFolder() const;

 private:
  struct PackageRead;

  bool LoadRegistry();
  void CloseRegistry();
  int AddPackage(const TString<unsigned short>& path, IXmlElement* cache);
  int AddFromCache(const TString<unsigned short>& path, IXmlElement* cache);
  void ReadInterface(PackageRead& read, int index);
  // Whether info may join the list, removing an older interface of its unique name when info's
  // package is newer; warnings (when given) tell why not or what was replaced.
  bool MakeRoom(const InterfaceInfo& info, TString<unsigned short>* warnings);
  bool RemoveWhere(const std::function<bool(const InterfaceInfo&)>& match);
  void RemoveFromCache(const InterfaceInfo& info);
  void ScanFolder(const TString<unsigned short>& folder, std::vector<TString<unsigned short>>& handled);
  void Refresh();

  GuiServices& m_services;
  mutable CriticalSection m_lock;
  std::vector<InterfaceInfo> m_list;
  QorPtr<IFileRegistry> m_registry;  // loaded between LoadRegistry and CloseRegistry
  uint32_t m_nextId;
};

}  // namespace gui

#include "ioworks/IoWorksModule.h"

#include <mutex>
#include <new>

#include "framework/foundation/Export.h"
#include "framework/IErrorStrings.h"
#include "framework/IQorLibrary.h"
#include "framework/foundation/QorClient.h"
#include "ioworks/archives/ArchiveIncludeSource.h"
#include "ioworks/archives/AutoArchive.h"
#include "ioworks/compression/Compression.h"
#include "ioworks/log/ConsoleLog.h"
#include "ioworks/files/FileRegistry.h"
#include "ioworks/ini/IniFile.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/languages/LanguageServices.h"
#include "ioworks/archives/MemoryArchive.h"
#include "ioworks/archives/MultiArchive.h"
#include "ioworks/prefs/Prefs.h"
#include "ioworks/xml/XmlDocument.h"

namespace {

std::mutex g_singletonLock;
ConsoleLog* g_consoleLog = nullptr;
LanguageServices* g_languages = nullptr;

// A new object for the caller, counted once; -3 when it could not be made.
template <typename Object, typename Interface>
int HandOutNew(void** out) {
  Object* made = new (std::nothrow) Object;
  if (!made) return -3;
  made->AddRef();
  *out = static_cast<Interface*>(made);
  return 0;
}

// The console log singleton, made on first use; the module holds one
// reference. Called with g_singletonLock held.
ConsoleLog* ConsoleLogLocked() {
  if (!g_consoleLog) {
    g_consoleLog = new (std::nothrow) ConsoleLog;
    if (g_consoleLog) g_consoleLog->AddRef();
  }
  return g_consoleLog;
}

}  // namespace

int IoWorksModule::QueryInterface(const Guid&, void** out, bool, void*) {
  if (out) *out = nullptr;
  return -15;
}

int IoWorksModule::AddRef() { return ++m_refs; }

int IoWorksModule::Release() {
  int n = --m_refs;
  if (n == 0) delete this;
  return n;
}

int IoWorksModule::CreateInstance(const Guid& service, void** out, IQorObject*) {
  if (!out) return -9;
  *out = nullptr;
  // Services in the order the module has always tested them.
  if (service == IID_XmlDocument) return HandOutNew<XmlDocument, IXmlDocument>(out);
  if (service == IID_LanguageServices) {
    std::lock_guard<std::mutex> guard(g_singletonLock);
    if (!g_languages) {
      void* registry = nullptr;
      IErrorStrings* errors =
          QorClient::CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, &registry, nullptr) == 0
              ? static_cast<IErrorStrings*>(registry)
              : nullptr;
      g_languages = new (std::nothrow) LanguageServices(ConsoleLogLocked(), errors);
      if (errors) errors->Release();
      if (!g_languages) return -3;
      g_languages->AddRef();  // the module's own reference
    }
    g_languages->AddRef();
    *out = static_cast<ILanguageServices*>(g_languages);
    return 0;
  }
  if (service == IID_Archive) return HandOutNew<AutoArchive, IArchive>(out);
  if (service == IID_MemoryArchive) return HandOutNew<MemoryArchive, IMemoryArchive>(out);
  if (service == IID_MultiArchive) return HandOutNew<MultiArchive, IMultiArchive>(out);
  if (service == IID_IniFile) return HandOutNew<IniFile, IIniFile>(out);
  if (service == IID_ArchiveIncludeSource) return HandOutNew<ArchiveIncludeSource, IArchiveIncludeSource>(out);
  if (service == IID_Prefs) {
    PreferenceSystem* store;
    {
      std::lock_guard<std::mutex> guard(g_singletonLock);
      // The store writes its texts to the console log; it is made and loaded
      // on the first request.
      store = PreferenceSystem::CreateInstance(ConsoleLogLocked());
    }
    if (!store) return -3;
    PrefsAccessor* prefs = new (std::nothrow) PrefsAccessor(*store);
    if (!prefs) return -3;
    prefs->AddRef();
    *out = static_cast<IPrefs*>(prefs);
    return 0;
  }
  if (service == IID_FileRegistry) return HandOutNew<RegisteredFiles, IFileRegistry>(out);
  if (service == IID_ConsoleLog) {
    std::lock_guard<std::mutex> guard(g_singletonLock);
    ConsoleLog* log = ConsoleLogLocked();
    if (!log) return -3;
    log->AddRef();
    *out = static_cast<IConsoleLog*>(log);
    return 0;
  }
  if (service == IID_Compression) return HandOutNew<Compression, ICompression>(out);
  return -15;
}

void IoWorksTeardown() {
  PreferenceSystem::DestroyInstance();  // saves the preferences as it goes
  std::lock_guard<std::mutex> guard(g_singletonLock);
  if (g_consoleLog) g_consoleLog->Release();
  g_consoleLog = nullptr;
  if (g_languages) g_languages->Release();
  g_languages = nullptr;
}

ZB_EXPORT int DLLAttach(int op) { return QorComponentAttach(op, &IoWorksTeardown); }

ZB_EXPORT int QOFactory(const Guid& clsid, IQorFactory** out) {
  if (!out) return -9;
  *out = nullptr;
  if (clsid != CLSID_IoWorksModule) return -15;
  IoWorksModule* module = new (std::nothrow) IoWorksModule;
  if (!module) return -3;
  module->AddRef();
  *out = module;
  return 0;
}

ZB_EXPORT int RegisterQOR(bool add, IQorRegistrar* registrar, const unsigned short* path) {
  return registrar->AddFactory(add, CLSID_IoWorksModule, path, "ioworks");
}

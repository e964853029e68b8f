// The entry points of ioworks.so: one registered class, "ioworks"
// (CLSID_IoWorksModule), whose class object hands out every file, XML and
// preference service by interface ID (ioworks/IIoWorksModule.h).
//
// Services are tested in a fixed order; documents, archives, parsers,
// accessors, registries and compression services are new per request. The
// console log and the language services are process-wide singletons, made on
// first request under g_singletonLock and held by the module until its last
// detach; the preference system is the process-wide store every accessor
// works on (PreferenceSystem::CreateInstance).
//
// Lock order: the last detach runs the teardown under the framework's load
// lock, and the teardown takes g_singletonLock and the store's instance lock.
// So nothing here calls into the framework while holding either: the error
// registry the singletons register their sets with is fetched first and
// handed in.
#include <mutex>
#include <new>

#include "framework/IErrorStrings.h"
#include "framework/foundation/ComponentLibrary.h"
#include "framework/foundation/QorObject.h"
#include "ioworks/ErrorRegistry.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/archives/ArchiveIncludeSource.h"
#include "ioworks/archives/AutoArchive.h"
#include "ioworks/archives/MemoryArchive.h"
#include "ioworks/archives/MultiArchive.h"
#include "ioworks/compression/Compression.h"
#include "ioworks/files/FileRegistry.h"
#include "ioworks/ini/IniFile.h"
#include "ioworks/languages/LanguageServices.h"
#include "ioworks/log/ConsoleLog.h"
#include "ioworks/prefs/Prefs.h"
#include "ioworks/xml/XmlDocument.h"

namespace {

std::mutex g_singletonLock;
ConsoleLog* g_consoleLog = nullptr;
LanguageServices* g_languages = nullptr;

// The console log singleton, made on first use; the module holds one
// reference. Called with g_singletonLock held.
ConsoleLog* ConsoleLogLocked() {
  if (!g_consoleLog) {
    g_consoleLog = new (std::nothrow) ConsoleLog;
    if (g_consoleLog) g_consoleLog->AddRef();
  }
  return g_consoleLog;
}

// Hands out a singleton the module holds, counted once more for the caller.
template <class Object, class I>
int HandOutHeld(Object* held, void** out) {
  if (!held) return kErrOutOfMemory;
  held->AddRef();
  *out = static_cast<I*>(held);
  return kOk;
}

int HandOutLanguageServices(void** out) {
  {
    std::lock_guard<std::mutex> guard(g_singletonLock);
    if (g_languages) return HandOutHeld<LanguageServices, ILanguageServices>(g_languages, out);
  }
  QorPtr<IErrorStrings> errors = FrameworkErrorRegistry();
  std::lock_guard<std::mutex> guard(g_singletonLock);
  if (!g_languages) {  // another first request may have made it meanwhile
    g_languages = new (std::nothrow) LanguageServices(ConsoleLogLocked(), errors.Get());
    if (!g_languages) return kErrOutOfMemory;
    g_languages->AddRef();  // the module's own reference
  }
  return HandOutHeld<LanguageServices, ILanguageServices>(g_languages, out);
}

// A new accessor over the process-wide store, which the first request makes
// and loads (it writes its texts to the console log).
int HandOutPrefs(void** out) {
  PreferenceSystem* store = PreferenceSystem::Instance();
  if (!store) {
    QorPtr<IErrorStrings> errors = FrameworkErrorRegistry();
    std::lock_guard<std::mutex> guard(g_singletonLock);
    store = PreferenceSystem::CreateInstance(ConsoleLogLocked(), errors.Get());
  }
  if (!store) return kErrOutOfMemory;
  return HandOutNew<PrefsAccessor, IPrefs>(out, *store);
}

int HandOutConsoleLog(void** out) {
  std::lock_guard<std::mutex> guard(g_singletonLock);
  return HandOutHeld<ConsoleLog, IConsoleLog>(ConsoleLogLocked(), out);
}

// The services in the order the module has always tested them.
struct Service {
  const Guid* iid;
  int (*handOut)(void** out);
};
const Service kServices[] = {
    {&IID_XmlDocument, &HandOutNew<XmlDocument, IXmlDocument>},
    {&IID_LanguageServices, &HandOutLanguageServices},
    {&IID_Archive, &HandOutNew<AutoArchive, IArchive>},
    {&IID_MemoryArchive, &HandOutNew<MemoryArchive, IMemoryArchive>},
    {&IID_MultiArchive, &HandOutNew<MultiArchive, IMultiArchive>},
    {&IID_IniFile, &HandOutNew<IniFile, IIniFile>},
    {&IID_ArchiveIncludeSource, &HandOutNew<ArchiveIncludeSource, IArchiveIncludeSource>},
    {&IID_Prefs, &HandOutPrefs},
    {&IID_FileRegistry, &HandOutNew<RegisteredFiles, IFileRegistry>},
    {&IID_ConsoleLog, &HandOutConsoleLog},
    {&IID_Compression, &HandOutNew<Compression, ICompression>},
};

// The class object's CreateInstance (out is not null and already cleared):
// kErrUnknownType for an ID that names no service, kErrOutOfMemory when the
// object could not be made; outer is not used.
int CreateService(const ComponentClass&, const Guid& iid, void** out, IQorObject*) {
  for (const Service& service : kServices)
    if (*service.iid == iid) return service.handOut(out);
  return kErrUnknownType;
}

// The module's last detach: the preference system first (it saves as it
// goes), then the singletons.
void IoWorksTeardown() {
  PreferenceSystem::DestroyInstance();
  std::lock_guard<std::mutex> guard(g_singletonLock);
  if (g_consoleLog) g_consoleLog->Release();
  g_consoleLog = nullptr;
  if (g_languages) g_languages->Release();
  g_languages = nullptr;
}

const ComponentClass kClasses[] = {
    {CLSID_IoWorksModule, "ioworks", nullptr, &CreateService},
};

}  // namespace

ZB_COMPONENT_LIBRARY(kClasses, &IoWorksTeardown)

/*
 * Runs the uninstaller's window from the archive embedded in the program file and turns the user's
 * choice into work for a second process. RunInterface opens the archive, loads the markup
 * document, builds the window and stays in the toolkit's loop until the window goes. During that
 * loop BeginUninstall plans the removal, writes the script folder, stores the second process's
 * command line and closes the window. It starts no process itself: the caller reads SecondPhase
 * and Script once RunInterface has returned.
 */
#include "uninstaller/UninstallerObject.h"

#include <cstdio>

#include "framework/IQorRegistrar.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/ScriptArguments.h"
#include "ioworks/IIoWorksModule.h"
#include "platform/File.h"
#include "platform/x11/Display.h"
#include "platform/x11/MessageBox.h"
#include "surface/IFont.h"
#include "toolkit/IToolkit.h"
#include "uninstaller/EmbeddedArchive.h"
#include "uninstaller/TextForms.h"
#include "uninstaller/UninstallLog.h"
#include "uninstaller/UninstallerScriptObject.h"
#include "uninstaller/UninstallerTexts.h"
#include "zml/IZmlModule.h"
#include "zml/markup/IZmlDocument.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/IZmlWindowClass.h"
#include "zml/script/IScriptFunctionBinding.h"

namespace {

using Text = TString<unsigned short>;

// The toolkit's close event of IElement::HandleEvent (its detach): the window goes, and with it the
// toolkit's loop ends. The toolkit keeps its table of event codes to itself, so the one code this
// program sends is named here.
constexpr int32_t kCloseEvent = 128;

constexpr char kDefaultFace[] = "tahoma";
constexpr int32_t kDefaultSize = 12;
constexpr char16_t kLanguage[] = u"English";

template <class I>
QorPtr<I> Make(const Guid& clsid, const Guid& iid) {
  QorPtr<I> made;
  if (QorClient::CreateInstance(clsid, iid, made.Out(), nullptr) != kOk) made.Reset();
  return made;
}

QorPtr<IZmlDocument> LoadInterface(IArchive* archive, Text* error) {
  QorPtr<IZmlDocument> doc = Make<IZmlDocument>(CLSID_ZmlModule, CLSID_ZmlDocument);
  if (!doc) {
    *error = Text(W(u"The markup module could not be loaded."));
    return doc;
  }
  ParseOptions options;
  options.defaultFont.kind = kFontSystem;
  options.defaultFont.faceName = TStringA(kDefaultFace);
  options.defaultFont.size = kDefaultSize;
  options.language = Text(W(kLanguage));
  const int rc = doc->LoadFromPackage(archive, kInterfaceEntry, &options, error, nullptr);
  if (rc != kOk) {
    // The loader's own message is kept; this one, with the entry's name and the result code,
    // stands in only when the loader gave none.
    if (error->IsEmpty()) *error = Wide(std::string(kInterfaceEntry) + " could not be loaded (" + std::to_string(rc) + ").");
    doc.Reset();
  }
  return doc;
}

// The libraries the chosen packages installed leave the framework's registration.
void Unregister(const std::vector<Text>& libraries) {
  if (libraries.empty()) return;
  IQorRegistrar* registrar = nullptr;
  if (!QorClient::GetRegistrar(&registrar)) return;
  for (const Text& path : libraries) registrar->RegisterLibrary(false, path.Chars(), kRegisterIntoThisRegistry, nullptr);
  registrar->Release();
}

}  // namespace

UninstallerObject::UninstallerObject(const InstallPlaces& places) : m_places(places) {}

UninstallerObject::~UninstallerObject() {
  // The window goes before the archive its interface was loaded from, and the extensions are
  // released last.
  m_window.Reset();
  m_archive.Reset();
  ReleaseExtensions();
}

void* UninstallerObject::GetInterface(const Guid& iid) {
  return iid == IID_UninstallerObject ? static_cast<void*>(this) : nullptr;
}

bool UninstallerObject::OpenEmbeddedArchive() {
  // m_archive is set only after every step below has succeeded, so it alone tells whether the
  // archive and the script object are ready.
  if (m_archive) return true;
  if (!ReadEmbeddedArchive(m_places.program, &m_archiveBytes)) return false;
  // A block of no bytes is no file: an empty archive is a damaged one.
  if (m_archiveBytes.empty() ||
      !m_archiveFile.OpenMemory(&m_archiveBytes[0], m_archiveBytes.size(), false, Wide(m_places.program).Chars(),
                                nullptr))
    return false;
  QorPtr<IArchive> archive = Make<IArchive>(CLSID_IoWorksModule, IID_Archive);
  if (!archive || !archive->OpenFile(m_archiveFile)) return false;
  archive->SetName(Wide(m_places.program).Chars());
  // The script object is added before the document is loaded, as RunInterface opens the archive
  // first.
  m_scriptObject = AddUninstallerScriptObject(this);
  if (!m_scriptObject) return false;
  m_archive = archive;
  return true;
}

InterfaceEnd UninstallerObject::RunInterface() {
  if (!OpenEmbeddedArchive()) {
    platform::x11::ShowMessageBox(kDamagedCaption, kDamagedText);
    return InterfaceEnd::kDamaged;
  }
  Text error;
  QorPtr<IZmlDocument> doc = LoadInterface(m_archive.Get(), &error);
  if (!doc) {
    platform::x11::ShowMessageBox(kErrorCaption, Utf8(error));
    return InterfaceEnd::kNoDocument;
  }
  // The toolkit makes its elements without a display too, but then no window is ever shown and
  // nobody could close it: without a display the interface ends as one whose window was not made.
  const bool display = platform::x11::Display::Open() != nullptr;
  QorPtr<IToolkit> toolkit = display ? Make<IToolkit>(CLSID_Tovrin, IID_Toolkit) : QorPtr<IToolkit>();
  IZmlInterfaceDefinition* definition = nullptr;
  bool made = false;
  // The order counts: the toolkit must be initialised before the document is asked for its
  // interface and the window is built. A failed step leaves made false and skips the loop.
  if (toolkit && toolkit->Init(0) >= 0 && doc->GetInterface(0, &definition) == kOk && definition) {
    IElement* window = nullptr;
    made = definition->CreateWindowTree(CLSID_ZmlGenericWindow, CLSID_ZmlGenericWindow, W(kWindowName), nullptr,
                                        nullptr, nullptr, &window, nullptr, nullptr, 0, 0, 0,
                                        kZmlUseDefinitionOffsets | kZmlUseDefinitionAlignment, nullptr, true,
                                        nullptr) == kOk &&
           window;
    // Kept in a member and not a local, because BeginUninstall needs the window to close it while
    // Run is still going.
    m_window = QorPtr<IElement>(window);
    if (made) toolkit->Run();
  }
  // Everything is let go in reverse: the window before the toolkit shuts down, then the
  // definition, then the document it came from.
  m_window.Reset();
  if (toolkit) toolkit->Shutdown();
  if (definition) definition->Release();
  doc->Unload();
  // kClosed says only that a window was made and its loop ended. Whether an uninstall was begun
  // shows in m_secondPhase, which is empty when the user just closed the window.
  return made ? InterfaceEnd::kClosed : InterfaceEnd::kNoWindow;
}

// Called after RunInterface and before the last reference is dropped, while the object that the
// script object was made for still exists.
void UninstallerObject::Close() {
  m_window.Reset();
  RemoveUninstallerScriptObject(m_scriptObject);
  m_scriptObject = nullptr;
}

StringArrayW UninstallerObject::PackageAttributes(const char* attribute) const {
  // Without an installation root there is no log to read, so the list is empty.
  return m_places.root.empty() ? StringArrayW() : ReadPackageAttributes(m_places.log, attribute);
}

// The order keeps a failure harmless: planning and the script folder come first, and the
// registration is changed only after both have succeeded. A refusal is reported to the calling
// script and the window stays open, so m_secondPhase is not set.
int UninstallerObject::BeginUninstall(const ScriptCallContext* context) {
  UninstallPlan plan;
  switch (PlanUninstall(m_places, m_chosen, &plan)) {
    case PlanResult::kNotALog:
      return kScriptBadArguments;
    case PlanResult::kRefused:
      ReportScriptError(context, Wide(plan.refused));
      return kScriptReported;
    case PlanResult::kPlanned:
      break;
  }
  std::string why;
  if (!WriteScriptFolder(plan.script.Bytes(), &m_script, &why)) {
    // PlanUninstall has already saved the working copy; without a script nothing would use it.
    platform::DeletePath(m_places.workingCopy.c_str());
    ReportScriptError(context, Wide(why));
    return kScriptReported;
  }
  Unregister(plan.unregister);
  // The program, then the script's path and the token, in the order in which UninstallerMain reads
  // its arguments. It is set before the close event, so it is ready when the loop ends.
  m_secondPhase = {m_places.program, m_script.script, m_script.token};
  if (m_window) m_window->HandleEvent(kCloseEvent, 0, 0, nullptr, nullptr, 0, 0);
  return kOk;
}

// The entry points of zb2_gui, the user interface: the class CLSID_Zimbrel2 (the application, its
// window list, the GUI object, the current language table; gui/IQuarnGui.h, gui/IApplication.h),
// the "menu" and "viewer" components (analogs of CATID_GuiComponents), the window types, settings
// pages and element types of gui/IGuiClasses.h, registered by class ID only.
//
// The first attach binds the framework, takes the script engine, makes the application object and
// takes the multi-archive, and puts the window types, pages and element types into the markup's
// window-type registry (so skins may name them). When any of that fails the attach answers 0 and
// leaves nothing behind: a later attach starts afresh. The last detach deletes the application
// (which takes down whatever a start left) and lets go of the rest.
//
// The "menu" and "viewer" components answer a new menu bar (gui/windows/MenuWindow.h) and viewer
// window (gui/windows/ViewerWindow.h) as their IComponentWindow; each settings page answers a page
// object bound to its name (gui/app/PrefsPages.h). The window types make no windows until their
// window kinds are built (gui/windows/WindowTypes.h).
#include <iterator>

#include "framework/foundation/ComponentLibrary.h"
#include "gui/IApplication.h"
#include "gui/IGuiClasses.h"
#include "gui/IQuarnGui.h"
#include "gui/app/Application.h"
#include "gui/app/PrefsPages.h"
#include "gui/app/QuarnGui.h"
#include "gui/visual/VisualControl.h"
#include "gui/windows/ElementTypes.h"
#include "gui/windows/MenuWindow.h"
#include "gui/windows/ViewerWindow.h"
#include "gui/windows/WindowTypes.h"
#include "ioworks/IIoWorksModule.h"
#include "zml/IZmlModule.h"
#include "zml/markup/IZmlWindowTypeRegistry.h"
#include "zml/script/IScriptEngine.h"

namespace {

gui::Application* g_application = nullptr;
IQorObject* g_multiArchive = nullptr;

QorPtr<IZmlWindowTypeRegistry> TypeRegistry() {
  QorPtr<IZmlWindowTypeRegistry> registry;
  QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ZmlWindowTypeRegistry, registry.Out(), nullptr);
  return registry;
}

// The object of the application class asked for, counted for the caller; -3 when it is not made
// yet (the GUI object before the start, the language table before the language is loaded).
int CreateApplicationPart(const ComponentClass&, const Guid& iid, void** out, IQorObject*) {
  if (!out) return kErrInvalidParameter;
  *out = nullptr;
  if (!g_application) return kErrNotInitialized;
  gui::GuiServices& services = g_application->Services();
  if (iid == IID_Application) {
    g_application->AddRef();
    *out = static_cast<IApplication*>(g_application);
    return kOk;
  }
  if (iid == IID_ApplicationWindows) {
    g_application->AddRef();
    *out = static_cast<IApplicationWindows*>(g_application);
    return kOk;
  }
  if (iid == IID_QuarnGui) {
    QorPtr<gui::QuarnGui> gui = services.Gui();
    if (!gui) return kErrOutOfMemory;
    *out = static_cast<IQuarnGui*>(gui.Detach());
    return kOk;
  }
  if (iid == IID_VisualControl) {
    QorPtr<IVisualControl> control = gui::VisualControl::Shared();
    if (!control) return kErrNotInitialized;
    *out = control.Detach();
    return kOk;
  }
  if (iid == IID_LanguageTable) {
    QorPtr<ITranslator> table = services.LanguageTable();
    if (!table) return kErrOutOfMemory;
    *out = table.Detach();
    return kOk;
  }
  return kErrUnknownType;
}

int CreateWindowType(const ComponentClass& row, const Guid& iid, void** out, IQorObject*) {
  return gui::CreateWindowTypeObject(row.clsid, iid, out);
}

int CreateElementType(const ComponentClass& row, const Guid& iid, void** out, IQorObject*) {
  return gui::CreateElementTypeObject(row.clsid, iid, out);
}

int CreateMenu(const ComponentClass&, const Guid& iid, void** out, IQorObject*) {
  return gui::MenuWindow::Create(iid, out);
}

int CreateViewer(const ComponentClass&, const Guid& iid, void** out, IQorObject*) {
  return gui::ViewerWindow::Create(iid, out);
}

int CreatePage(const ComponentClass& row, const Guid& iid, void** out, IQorObject*) {
  return gui::CreatePrefsPage(row.clsid, iid, out);
}

const ComponentClass kClasses[] = {
    {CLSID_Zimbrel2, "Zimbrel2", nullptr, &CreateApplicationPart},
    {CLSID_MenuComponent, nullptr, nullptr, &CreateMenu},
    {CLSID_MenuComponent, "menu", &CATID_GuiComponents, &CreateMenu},
    {CLSID_ViewerComponent, nullptr, nullptr, &CreateViewer},
    {CLSID_ViewerComponent, "viewer", &CATID_GuiComponents, &CreateViewer},
    {CLSID_PopupMenuWindowType, nullptr, nullptr, &CreateWindowType},
    {CLSID_DisplayWindowType, nullptr, nullptr, &CreateWindowType},
    {CLSID_VisualWindowType, nullptr, nullptr, &CreateWindowType},
    {CLSID_EqualizerWindowType, nullptr, nullptr, &CreateWindowType},
    {CLSID_PlaylistWindowType, nullptr, nullptr, &CreateWindowType},
    {CLSID_FrameWindowType, nullptr, nullptr, &CreateWindowType},
    {CLSID_StatusBarWindowType, nullptr, nullptr, &CreateWindowType},
    {CLSID_SettingsWindowType, nullptr, nullptr, &CreateWindowType},
    {CLSID_OnlineWindowType, nullptr, nullptr, &CreateWindowType},
    {CLSID_LanguagePrefsPage, nullptr, nullptr, &CreatePage},
    {CLSID_PlaylistPrefsPage, nullptr, nullptr, &CreatePage},
    {CLSID_FileTypesPrefsPage, nullptr, nullptr, &CreatePage},
    {CLSID_NetworkPrefsPage, nullptr, nullptr, &CreatePage},
    {CLSID_MiscPrefsPage, nullptr, nullptr, &CreatePage},
    {CLSID_AudioOutPrefsPage, nullptr, nullptr, &CreatePage},
    {CLSID_VisualPrefsPage, nullptr, nullptr, &CreatePage},
    {CLSID_NoSettingsPrefsPage, nullptr, nullptr, &CreatePage},
    {CLSID_TextElementType, nullptr, nullptr, &CreateElementType},
    {CLSID_TimeDisplayElementType, nullptr, nullptr, &CreateElementType},
    {CLSID_PlayerInfoElementType, nullptr, nullptr, &CreateElementType},
    {CLSID_ProgressBarElementType, nullptr, nullptr, &CreateElementType},
};

// The rows the markup may create as window types: the window types, the pages and the element
// types (every row after the application and the two components).
bool IsMarkupType(const ComponentClass& row) {
  return row.clsid != CLSID_Zimbrel2 && row.clsid != CLSID_MenuComponent && row.clsid != CLSID_ViewerComponent;
}

void TearDown() {
  if (QorPtr<IZmlWindowTypeRegistry> registry = TypeRegistry())
    for (const ComponentClass& row : kClasses)
      if (IsMarkupType(row)) registry->Unregister(row.clsid);
  if (g_multiArchive) g_multiArchive->Release();
  g_multiArchive = nullptr;
  // The application's destruction takes down what a start left; the script engine goes with it.
  delete g_application;
  g_application = nullptr;
}

bool SetUp() {
  QorPtr<IScriptEngine> engine;
  if (QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptEngine, engine.Out(), nullptr) != kOk || !engine)
    return false;
  g_application = new (std::nothrow) gui::Application;
  if (!g_application) return false;
  g_application->AddRef();
  g_application->Services().engine = std::move(engine);
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_MultiArchive, reinterpret_cast<void**>(&g_multiArchive),
                                nullptr) != kOk ||
      !g_multiArchive)
    return false;
  QorPtr<IZmlWindowTypeRegistry> registry = TypeRegistry();
  if (!registry) return false;
  for (const ComponentClass& row : kClasses)
    if (IsMarkupType(row)) registry->Register(row.clsid);
  return true;
}

int Attach(int op) { return QorComponentAttachOrUndo(op, &SetUp, &TearDown); }

}  // namespace

ZB_COMPONENT_LIBRARY_ATTACH(kClasses, Attach)

// ZmlWindow: the markup window "Generic" and the base of every markup window type. One counted
// assembly in an extension host holds three parts: this element kind (over the toolkit's element,
// which does layout, input, animation and painting), the window's script object (an aggregated
// script container of the markup module, in which the window's event scripts live as children and
// through which scripts reach the window) and, through the link face (IZmlWindowLink), the
// window's definition, which supplies its image style, shape, hit test, sizes, hover hint,
// scripts and dock points.
//
// The window turns notifications and pointer presses into event scripts ("OnClick",
// "OnRightButtonDown", "OnInit" ...; a missing script is no error), draws its definition's image
// style with the state's opacity, angle, time and zoom, and carries the window script methods
// (ZmlWindowMethods.h).
//
// Threading: any thread, as IElement. Event scripts run on the thread that delivers their event:
// input on the GUI thread, queued notifications (init, intro, extro) on the window's thread. The
// window has no lock of its own: the definition is read only, the script objects and the engine
// guard themselves.
//
// Ownership: the host holds the window and its script object. While the window is attached to a
// toolkit window it holds one reference on itself (the toolkit window keeps none on the elements
// of its tree), so a child window lives as long as it is in its window. The window holds one
// reference on its definition.
#pragma once

#include <cstdint>

#include "framework/foundation/TString.h"
#include "toolkit/element/ElementBase.h"
#include "zml/markup/IZmlImageStyle.h"
#include "zml/markup/IZmlWindowLink.h"

class IScriptObject;
class IZmlInterfaceDefinition;
class IZmlWindowDefinition;

// The notifications a window posts to itself through its toolkit window (StartIntro, StartExtro);
// data is the duration in milliseconds.
inline constexpr int32_t kZmlNotifyIntro = 0x10002;
inline constexpr int32_t kZmlNotifyExtro = 0x10003;

// The element properties of a window's look.
inline constexpr char kZmlAngleProperty[] = "zml_angle";
inline constexpr char kZmlTimeProperty[] = "zml_time";
inline constexpr char kZmlZoomProperty[] = "zml_zoom";
inline constexpr char kZmlOpacityProperty[] = "zml_opacity";
inline constexpr char kZmlHoverHintProperty[] = "hoverhint";
inline constexpr char kZmlInterfaceNameProperty[] = "interface";
inline constexpr char kZmlAnimationDurationProperty[] = "AnimationDuration";

class ZmlWindow : public ElementBase {
 public:
  // outer: the extension host to live in (null: a new stand-alone host); implementation: the
  // toolkit element made inside the host (null when the host already holds it).
  explicit ZmlWindow(IQorObject* outer, const Guid* implementation = &IID_Element);
  ~ZmlWindow() override;

  // Assembles the window (ElementBase::Assemble), finds or makes its script object, names it and
  // registers the window methods. kOk, or the error that left the window unusable.
  int Build();
  // The markup window behind an element face of its host, or null for any other element.
  static ZmlWindow* From(IElement* element);

  // The Configure step of the type "Generic": the interface's unique name into the property
  // "interface", then BindScripts and AddDockPoints.
  void ParseProperties(IZmlWindowDefinition* definition, IZmlInterfaceDefinition* interfaceDefinition);
  // The definition's scripts as children of the script object, from the last entry to the first
  // (a name that occurs twice keeps the document's first); entries without an identifier name or
  // without text are left out.
  void BindScripts(IZmlWindowDefinition* definition);
  // The definition's master, then slave dock points, each from the last to the first.
  void AddDockPoints(IZmlWindowDefinition* definition);

  // Runs the event script of that name with the caller (null: none) as its scope; false when the
  // window has no such script or the script failed.
  bool RunEventScript(const char* name, IScriptObject* caller);
  // The event scripts of a notification and of a pointer press (shared by every window type).
  bool DispatchNotification(int32_t code, intptr_t data);
  bool DispatchPointer(int32_t code, const TPoint* point);

  // The window's script object (not counted; it lives in the host), or null.
  IScriptObject* Script() const { return m_script; }
  IZmlWindowDefinition* Definition() const { return m_definition; }
  // The draw parameters from the look properties.
  ZmlDrawState DrawState();
  // A real property of the element (type 2), or fallback when absent.
  double RealProperty(const char* name, double fallback);
  // The window's toolkit window, counted; null when it has none.
  QorPtr<IWindow> ToolkitWindow();

  // Shows a hover hint through the outermost ancestor's status listener, when it has one.
  void ShowHint(const TString<unsigned short>& hint);

  // IElement slots that the window replaces.
  void* GetInterface(const Guid& iid) override;
  bool Draw(ISurface* target, const DrawContext* context) override;
  uint32_t HitTest(const TPoint* point) override;
  bool ShapeRegion(IRegion* region, int32_t width, int32_t height) override;
  int32_t Notify(int32_t code, intptr_t value) override;
  int32_t ChildNotify(int32_t code, IElement* child, intptr_t value) override;
  int32_t PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) override;

 protected:
  // The Generic type's own handling of a notification, after its event script and before the
  // toolkit element's: the hover hint from the definition (2), the size limits (12) and a redraw
  // on enabling and disabling (30, 31).
  void HandleOwnNotification(int32_t code, intptr_t value);

 private:
  class Link final : public IZmlWindowLink {
   public:
    explicit Link(ZmlWindow* owner) : m_owner(owner) {}
    int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override {
      return m_owner->QueryInterface(iid, out, addRef, after);
    }
    int AddRef() override { return m_owner->AddRef(); }
    int Release() override { return m_owner->Release(); }
    void SetDefinition(IZmlWindowDefinition* definition) override;
    IZmlWindowDefinition* GetDefinition() override { return m_owner->m_definition; }
    bool IsForeignWindow() override { return false; }

   private:
    ZmlWindow* m_owner;
  };

  void Inserted(const ElementEvent* record);
  void Destroyed();
  // The "windows" array of the interface this top window belongs to (app.interfaces[name].windows),
  // counted; null when any step is missing.
  QorPtr<IScriptObject> InterfaceWindowList();

  Link m_link;
  IScriptObject* m_script = nullptr;             // not counted: the host holds it
  IZmlWindowDefinition* m_definition = nullptr;  // counted
  IElement* m_scriptParent = nullptr;            // the parent whose script container took ours (not counted)
};

// Makes a window of Kind (a ZmlWindow) as a window-type class object hands it out: in the host
// given, else stand-alone; null on failure.
template <class Kind>
IElement* MakeZmlWindow(IExtensionHost* host) {
  Kind* made = new (std::nothrow) Kind(static_cast<IQorObject*>(host));
  if (!made) return nullptr;
  if (made->Build() != kOk) {
    delete made;
    return nullptr;
  }
  return static_cast<IElement*>(made);
}

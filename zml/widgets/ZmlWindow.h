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

#include <atomic>
#include <cstdint>
#include <utility>

#include "framework/foundation/TString.h"
#include "toolkit/element/ElementBase.h"
#include "zml/markup/IZmlImageStyle.h"
#include "zml/markup/IZmlWindowDefinition.h"
#include "zml/markup/IZmlWindowLink.h"

class IScriptObject;
class IZmlInterfaceDefinition;

// The element properties of a window's look.
inline constexpr char kZmlAngleProperty[] = "zml_angle";
inline constexpr char kZmlTimeProperty[] = "zml_time";
inline constexpr char kZmlZoomProperty[] = "zml_zoom";
inline constexpr char kZmlOpacityProperty[] = "zml_opacity";
inline constexpr char kZmlHoverHintProperty[] = "hoverhint";
inline constexpr char kZmlInterfaceNameProperty[] = "interface";

// What every markup window is, whatever element it is built on (ZmlWindowOf below): its script
// object, its definition and link face, its event scripts and its look. The window methods and the
// window types' class objects reach a window through this part.
class ZmlWindowCore {
 public:
  ZmlWindowCore() : m_link(this) {}
  virtual ~ZmlWindowCore();
  ZmlWindowCore(const ZmlWindowCore&) = delete;
  ZmlWindowCore& operator=(const ZmlWindowCore&) = delete;

  // The markup window behind an element face of its host, or null for any other element.
  static ZmlWindowCore* From(IElement* element);

  // The window's element face (the kind's), not counted.
  virtual IElement* Face() = 0;
  // The toolkit element that does the work (not counted), or null.
  virtual IElement* Inner() = 0;
  // The Configure step of the window's type; the Generic one by default: the interface's unique
  // name into the property "interface", then BindScripts and AddDockPoints.
  virtual void Configure(IZmlWindowDefinition* definition, IZmlInterfaceDefinition* interfaceDefinition);

  // The definition's scripts as children of the script object, from the last entry to the first
  // (a name that occurs twice keeps the document's first); entries without an identifier name or
  // without text are left out.
  void BindScripts(IZmlWindowDefinition* definition);
  // The definition's master, then slave dock points, each from the last to the first.
  void AddDockPoints(IZmlWindowDefinition* definition);

  // Runs the event script of that name with the caller (null: none) as its scope; false when the
  // window has no such script or the script failed.
  bool RunEventScript(const char* name, IScriptObject* caller);
  // The same, with the script's result as text into result and whether the window has such a
  // script into found.
  bool RunEventScript(const char* name, IScriptObject* caller, TString<unsigned short>* result, bool* found);
  // A caller scope holding params as its "params" (null without params).
  static QorPtr<IScriptObject> CallerWith(IScriptObject* params);
  // The event scripts of a notification and of a pointer press (shared by every window type).
  bool DispatchNotification(int32_t code, intptr_t data);
  bool DispatchPointer(int32_t code, const TPoint* point);

  // The window's script object (not counted; it lives in the host), or null.
  IScriptObject* Script() const { return m_script; }
  IZmlWindowDefinition* Definition() const { return m_definition; }
  // Whether the toolkit element that does the work exists.
  bool HasElement() const { return m_hasElement; }
  // The draw parameters from the look properties.
  ZmlDrawState DrawState();
  // The drawing level: 0.5 while the element is disabled, else 1.
  double Level();
  // A real property of the element (type 2), or fallback when absent.
  double RealProperty(const char* name, double fallback);
  // The window's toolkit window, counted; null when it has none.
  QorPtr<IWindow> ToolkitWindow();
  // The element's virtual size as a rectangle at (0, 0).
  TRect ContentRect();
  // Shows a hover hint through the outermost ancestor's status listener, when it has one.
  void ShowHint(const TString<unsigned short>& hint);

 protected:
  // Finds or makes the script object in the host, with the class name, the element's name and
  // version 1.0; without one the window runs no scripts.
  void MakeScript(IExtensionHost* host, bool hasElement, const char16_t* className);
  // The faces the core answers (the link face and the window itself), else null.
  void* CoreInterface(const Guid& iid);
  // The definition's image style into rect with the state weights (none: the plain look).
  bool DrawLook(ISurface* target, const TRect& rect, const ZmlStateWeights* weights);
  // The same with draw parameters of the caller's (a knob's turned angle).
  bool DrawLook(ISurface* target, const TRect& rect, const ZmlStateWeights* weights, const ZmlDrawState& state);
  uint32_t HitTestLook(const TPoint* point);
  // The definition's shape for the size; false without one (the caller makes the plain rectangle).
  bool ShapeLook(IRegion* region, int32_t width, int32_t height);
  // The Generic type's own handling of a notification, after its event script and before the
  // toolkit element's: the hover hint from the definition (2), the size limits (12) and a redraw
  // on enabling and disabling (30, 31).
  void HandleOwnNotification(int32_t code, intptr_t value);
  // A child window left: its script object leaves this window's.
  void ChildLeft(IElement* child);

 private:
  class Link final : public IZmlWindowLink {
   public:
    explicit Link(ZmlWindowCore* owner) : m_owner(owner) {}
    int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override {
      return m_owner->Face()->QueryInterface(iid, out, addRef, after);
    }
    int AddRef() override { return m_owner->Face()->AddRef(); }
    int Release() override { return m_owner->Face()->Release(); }
    void SetDefinition(IZmlWindowDefinition* definition) override;
    IZmlWindowDefinition* GetDefinition() override { return m_owner->m_definition; }
    bool IsForeignWindow() override { return false; }

   private:
    ZmlWindowCore* m_owner;
  };

  void Inserted(const ElementEvent* record);
  void Destroyed();
  // The "windows" array of the interface this top window belongs to (app.interfaces[name].windows),
  // counted; null when any step is missing.
  QorPtr<IScriptObject> InterfaceWindowList();

  Link m_link;
  IScriptObject* m_script = nullptr;             // not counted: the host holds it
  IZmlWindowDefinition* m_definition = nullptr;  // counted
  bool m_hasElement = false;
  bool m_listedUnderParent = false;
};

// A markup window built on an element kind's base (ElementBase, or ButtonBase for the buttons):
// the base's slots with the window's event scripts, hit test, shape and look.
template <class Base>
class ZmlWindowOf : public Base, public ZmlWindowCore {
 public:
  template <class... Args>
  explicit ZmlWindowOf(Args&&... args) : Base(std::forward<Args>(args)...) {}

  IElement* Face() override { return static_cast<IElement*>(static_cast<Base*>(this)); }
  IElement* Inner() override { return this->GetElement(); }

  // Assembles the element and makes the script object with that class name; kOk, or the error
  // that left the window unusable.
  int Build(const char16_t* className) {
    const int rc = this->Assemble();
    if (rc != kOk) return rc;
    MakeScript(this->Host(), this->GetElement() != nullptr, className);
    return kOk;
  }

  void* GetInterface(const Guid& iid) override {
    if (void* face = CoreInterface(iid)) return face;
    return Base::GetInterface(iid);
  }
  bool Draw(ISurface* target, const DrawContext* context) override {
    const bool drew = DrawLook(target, ContentRect(), nullptr);
    const bool inner = Base::Draw(target, context);
    return drew || inner;
  }
  uint32_t HitTest(const TPoint* point) override { return HitTestLook(point); }
  bool ShapeRegion(IRegion* region, int32_t width, int32_t height) override {
    if (!ShapeLook(region, width, height)) Base::ShapeRegion(region, width, height);
    return true;
  }
  int32_t Notify(int32_t code, intptr_t value) override {
    DispatchNotification(code, value);
    HandleOwnNotification(code, value);
    // While attached the window holds itself; the detach holds its own reference while it tells.
    if (code == kNotifyAttached && !m_holdsItself.exchange(true)) this->AddRef();
    const int32_t answer = Base::Notify(code, value);
    if (code == kNotifyDetached && m_holdsItself.exchange(false)) this->Release();
    return answer;
  }
  int32_t ChildNotify(int32_t code, IElement* child, intptr_t value) override {
    if (code == kNotifyDetached) ChildLeft(child);
    return Base::ChildNotify(code, child, value);
  }
  int32_t PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) override {
    DispatchPointer(code, point);
    return Base::PointerInput(code, point, mode, value);
  }

 private:
  std::atomic<bool> m_holdsItself{false};
};

// The window type "Generic".
class ZmlWindow : public ZmlWindowOf<ElementBase> {
 public:
  // Made inside a given host (the inner part of a player window type, whose kind stands below it
  // with the toolkit's element), the window makes no element of its own: it forwards to that kind.
  explicit ZmlWindow(IQorObject* outer) : ZmlWindowOf<ElementBase>(outer ? nullptr : &IID_Element, outer) {}
  // Builds the window with the class name "ZML_Window" and registers the window methods.
  int Build();
};

// Makes a window of Kind (a ZmlWindowOf) as a window-type class object hands it out: in the host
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

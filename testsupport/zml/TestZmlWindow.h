// A window type for the markup's window-creation tests, standing where the markup's own window
// types will: an element kind (ElementBase over a toolkit element) that answers IZmlWindowLink,
// keeps its window definition, and records what reaches it: the definition Configure gave it and
// the init notification (kZmlNotifyInit) with the thread it ran on. Its shape is its definition's
// shape, and it draws its definition's background image style over all of its area. While attached it holds itself (the toolkit's window keeps no reference on the elements
// of its tree), so a child lives as long as it is in its window.
//
// ScopedTestZmlWindowType registers the type for the scope: its class object with the framework
// (in this process, by its class ID) and the class ID with the markup's window-type registry.
//
// Threading: the log is locked; notifications come on the window's thread.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "framework/IQorLibrary.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/QorObject.h"
#include "platform/Thread.h"
#include "surface/ISurface.h"
#include "testsupport/TestSupport.h"
#include "toolkit/IElement.h"
#include "toolkit/element/ElementBase.h"
#include "zml/markup/IZmlWindowClass.h"
#include "zml/markup/IZmlWindowDefinition.h"
#include "zml/markup/IZmlWindowLink.h"
#include "zml/markup/IZmlWindowTypeRegistry.h"

namespace testsupport {

// {C3E1B7A2-5F44-4D0B-9E61-8A2D7C0F3B14}
inline constexpr Guid CLSID_TestZmlWindow = {
    0xC3E1B7A2, 0x5F44, 0x4D0B, {0x9E, 0x61, 0x8A, 0x2D, 0x7C, 0x0F, 0x3B, 0x14}};
inline constexpr char kTestZmlWindowText[] = "C3E1B7A2-5F44-4D0B-9E61-8A2D7C0F3B14";

// What the test windows saw, for the whole process.
class TestZmlWindowLog {
 public:
  struct Init {
    std::string name;
    uint32_t thread;
  };
  static TestZmlWindowLog& Get() {
    static TestZmlWindowLog log;
    return log;
  }
  void AddInit(const std::string& name) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_inits.push_back({name, platform::CurrentThreadId()});
  }
  void AddConfigured(const std::string& name) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_configured.push_back(name);
  }
  std::vector<Init> Inits() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_inits;
  }
  std::vector<std::string> Configured() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_configured;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_inits.clear();
    m_configured.clear();
  }

 private:
  std::mutex m_lock;
  std::vector<Init> m_inits;
  std::vector<std::string> m_configured;
};

inline std::string DefinitionName(IZmlWindowDefinition* definition) {
  TString<unsigned short> name;
  return definition ? Narrow(definition->GetName(name)) : std::string();
}

class TestZmlWindow final : public ElementBase {
 public:
  explicit TestZmlWindow(IQorObject* outer) : ElementBase(&IID_Element, outer), m_link(this) {}
  ~TestZmlWindow() override {
    if (m_definition) m_definition->Release();
  }

  void* GetInterface(const Guid& iid) override {
    if (iid == IID_ZmlWindowLink) return static_cast<IZmlWindowLink*>(&m_link);
    return ElementBase::GetInterface(iid);
  }
  int32_t Notify(int32_t code, intptr_t value) override {
    if (code == kZmlNotifyInit) TestZmlWindowLog::Get().AddInit(DefinitionName(m_definition));
    // The window's detach holds its own reference while it tells the element.
    if (code == kNotifyAttached) AddRef();
    const int32_t answer = ElementBase::Notify(code, value);
    if (code == kNotifyDetached) Release();
    return answer;
  }
  bool ShapeRegion(IRegion* region, int32_t width, int32_t height) override {
    const TRect rect{0, 0, width, height};
    if (m_definition && m_definition->GetShapeRegion(&rect, region)) return true;
    return ElementBase::ShapeRegion(region, width, height);
  }
  bool Draw(ISurface* target, const DrawContext*) override {
    if (!m_definition) return false;
    TRect clip{0, 0, 0, 0};
    target->GetClip(&clip);
    const TRect rect{0, 0, clip.right - clip.left, clip.bottom - clip.top};
    // No state weights: the background alone.
    return m_definition->DrawStateImages(&rect, target, nullptr, false, 1.0, nullptr);
  }
  IZmlWindowDefinition* Definition() const { return m_definition; }

 private:
  class Link final : public IZmlWindowLink {
   public:
    explicit Link(TestZmlWindow* owner) : m_owner(owner) {}
    int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override {
      return m_owner->QueryInterface(iid, out, addRef, after);
    }
    int AddRef() override { return m_owner->AddRef(); }
    int Release() override { return m_owner->Release(); }
    void SetDefinition(IZmlWindowDefinition* definition) override {
      if (definition) definition->AddRef();
      if (m_owner->m_definition) m_owner->m_definition->Release();
      m_owner->m_definition = definition;
    }
    IZmlWindowDefinition* GetDefinition() override { return m_owner->m_definition; }
    bool IsForeignWindow() override { return false; }

   private:
    TestZmlWindow* m_owner;
  };

  Link m_link;
  IZmlWindowDefinition* m_definition = nullptr;
};

// The type's class object: windows of the type; Configure refuses a definition named "refused".
class TestZmlWindowClass final : public QorObject<TestZmlWindowClass, IZmlWindowClass> {
 public:
  static constexpr Face kFaces[] = {Face::None()};
  IElement* CreateWindow(IExtensionHost* host) override {
    void* made = nullptr;
    HandOutElement<TestZmlWindow, IElement>(&made, static_cast<IQorObject*>(host));
    return static_cast<IElement*>(made);
  }
  IElement* Configure(IElement* window, IZmlWindowDefinition* definition, IZmlInterfaceDefinition*) override {
    const std::string name = DefinitionName(definition);
    TestZmlWindowLog::Get().AddConfigured(name);
    return name == "refused" ? nullptr : window;
  }

 private:
  friend QorObject;
  ~TestZmlWindowClass() = default;
};

class TestZmlWindowFactory final : public QorObject<TestZmlWindowFactory, IQorFactory> {
 public:
  static constexpr Face kFaces[] = {Face::None()};
  int CreateInstance(const Guid& iid, void** out, IQorObject*) override {
    if (!out) return kErrInvalidParameter;
    *out = nullptr;
    if (iid != IID_ZmlWindowClass) return kErrUnknownType;
    return HandOutNew<TestZmlWindowClass, IZmlWindowClass>(out);
  }

 private:
  friend QorObject;
  ~TestZmlWindowFactory() = default;
};

class ScopedTestZmlWindowType {
 public:
  // The type goes into the window-type registry the markup under test reads.
  explicit ScopedTestZmlWindowType(IZmlWindowTypeRegistry* registry) : m_registry(registry) {
    QorPtr<TestZmlWindowFactory> factory(new TestZmlWindowFactory);
    factory->AddRef();
    IQorLibrary* library = nullptr;
    if (QorClient::GetLibrary(&library)) {
      m_library = QorPtr<IQorLibrary>(library);
      m_registered = m_library->RegisterFactory(CLSID_TestZmlWindow, factory.Get()) == kOk;
    }
    if (m_registry) {
      m_registry->AddRef();
      m_registry->Register(CLSID_TestZmlWindow);
    }
  }
  ~ScopedTestZmlWindowType() {
    if (m_registry) {
      m_registry->Unregister(CLSID_TestZmlWindow);
      m_registry->Release();
    }
    if (m_registered) m_library->UnregisterFactory(CLSID_TestZmlWindow);
  }
  bool Registered() const { return m_registered; }

 private:
  ScopedTestZmlWindowType(const ScopedTestZmlWindowType&) = delete;
  ScopedTestZmlWindowType& operator=(const ScopedTestZmlWindowType&) = delete;
  IZmlWindowTypeRegistry* m_registry;  // counted
  QorPtr<IQorLibrary> m_library;
  bool m_registered = false;
};

}  // namespace testsupport

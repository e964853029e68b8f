#include "zml/script/builtins/AppKeyScripts.h"

#include <algorithm>
#include <utility>

#include "framework/foundation/QorObject.h"
#include "toolkit/IElement.h"
#include "toolkit/IWindow.h"
#include "toolkit/IWindowList.h"
#include "zml/script/IScriptEngine.h"

namespace {

// Entries bind key presses: the pressed flag is set in every key word made here.
constexpr uint32_t kPressedBit = 0x80000000u;
constexpr uint32_t kKeyCodeBits = 0x7FFFFFFFu;

uint32_t KeyWord(int32_t key, bool pressed) {
  return (static_cast<uint32_t>(key) & kKeyCodeBits) | (pressed ? kPressedBit : 0);
}

// The property of a window's bag that holds the watch (names are lower-cased there).
constexpr char kWatchProperty[] = "zml.app.keyscriptwatch";

// Between tables and their watches: a watch's table pointer is read and cleared under it.
std::mutex g_links;

// The script executor, held on this thread for a scope whether or not the thread held it already.
// The engine only tells the depth by leaving the lock, so a thread that held it lets it go for an
// instant (as a script's native call does around any wait) and takes it back as deep as before.
class ExecutorScope {
 public:
  explicit ExecutorScope(IScriptEngine* engine) : m_engine(engine), m_outer(engine->SuspendExecutor()) {
    m_engine->ResumeExecutor(m_outer > 0 ? m_outer : 1);
  }
  ~ExecutorScope() {
    if (m_outer == 0) m_engine->SuspendExecutor();
  }
  ExecutorScope(const ExecutorScope&) = delete;
  ExecutorScope& operator=(const ExecutorScope&) = delete;

 private:
  IScriptEngine* m_engine;
  int m_outer;
};

}  // namespace

// A counted object left in a window's property bag: the window releases it when it goes, and its
// end tells the table to drop the window's entries. The table does not count it; once the table has
// closed, the watch's end does nothing.
class WindowWatch final : public QorObject<WindowWatch, IQorObject> {
 public:
  static constexpr Face kFaces[] = {Face::None()};

  WindowWatch(AppKeyScripts* table, IWindow* window) : m_table(table), m_window(window) {}
  IWindow* Window() const { return m_window; }
  // Link lock held.
  void Unlink() { m_table = nullptr; }

 private:
  friend class QorObject<WindowWatch, IQorObject>;
  ~WindowWatch() {
    std::vector<QorPtr<IScriptObject>> dropped;  // released after the link lock
    std::lock_guard<std::mutex> links(g_links);
    if (m_table) m_table->WindowGone(this, m_window, &dropped);
  }

  AppKeyScripts* m_table;  // under the link lock
  IWindow* const m_window;
};

AppKeyScripts::AppKeyScripts(IQorObject* host, IScriptEngine* engine, IWindowList* windows)
    : ExtensionObject(host), m_engine(engine), m_windows(windows) {
  if (!m_windows) return;
  m_windows->AddRef();
  if (m_windows->SetGlobalKeyHook(this, true) != kOk) {
    m_windows->Release();
    m_windows = nullptr;
  }
}

AppKeyScripts::~AppKeyScripts() { Close(); }

void AppKeyScripts::Close() {
  IWindowList* windows;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    windows = std::exchange(m_windows, nullptr);
    m_closed = true;
  }
  // The window list holds its hook lock while a hook runs: once this returns, no key is handled
  // here any more.
  if (windows) {
    windows->SetGlobalKeyHook(this, false);
    windows->Release();
  }
  std::vector<Entry> dropped;
  {
    std::lock_guard<std::mutex> links(g_links);
    std::lock_guard<std::mutex> guard(m_lock);
    for (WindowWatch* w : m_watches) w->Unlink();
    m_watches.clear();
    dropped.swap(m_entries);
  }
  // Contexts are released here, with no lock held.
}

int AppKeyScripts::Find(uint32_t keyWord, int32_t modifiers, IWindow* window) const {
  for (size_t i = 0; i < m_entries.size(); ++i) {
    const Entry& e = m_entries[i];
    if (e.keyWord == keyWord && e.modifiers == modifiers && e.window == window) return static_cast<int>(i);
  }
  return -1;
}

bool AppKeyScripts::IsWatched(IWindow* window) const {
  return std::any_of(m_watches.begin(), m_watches.end(), [&](WindowWatch* w) { return w->Window() == window; });
}

bool AppKeyScripts::Bind(const AppKeyBinding& binding, const TString<unsigned short>& script, IScriptObject* context) {
  QorPtr<IScriptObject> replaced;
  if (context) context->AddRef();
  QorPtr<IScriptObject> held(context);
  WindowWatch* made = nullptr;
  {
    std::lock_guard<std::mutex> links(g_links);
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_closed) return false;
    const uint32_t word = KeyWord(binding.key, true);
    const int at = Find(word, binding.modifiers, binding.window);
    if (at >= 0) {
      m_entries[at].script = script;
      replaced = std::move(m_entries[at].context);
      m_entries[at].context = std::move(held);
    } else {
      m_entries.push_back(Entry{word, binding.modifiers, script, std::move(held), binding.window});
    }
    if (binding.window && !IsWatched(binding.window)) {
      made = new WindowWatch(this, binding.window);
      made->AddRef();
      m_watches.push_back(made);
    }
  }
  if (!made) return true;
  // The caller holds the window, so it cannot go before its bag holds the watch. Outside the locks:
  // a watch the bag lets go for this one (a closed table's) takes the link lock.
  const bool kept =
      binding.window->SetProperty(kWatchProperty, static_cast<IQorObject*>(made), kPropertyCounted, false);
  // Not kept, this was the watch's last count: its end drops the window's entries again.
  made->Release();
  return kept;
}

bool AppKeyScripts::Unbind(const AppKeyBinding& binding) {
  Entry removed{};
  {
    std::lock_guard<std::mutex> guard(m_lock);
    const int at = Find(KeyWord(binding.key, true), binding.modifiers, binding.window);
    if (at < 0) return false;
    removed = std::move(m_entries[at]);
    m_entries.erase(m_entries.begin() + at);
  }
  return true;
}

void AppKeyScripts::WindowGone(WindowWatch* watch, IWindow* window, std::vector<QorPtr<IScriptObject>>* dropped) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_watches.erase(std::remove(m_watches.begin(), m_watches.end(), watch), m_watches.end());
  for (size_t i = m_entries.size(); i-- > 0;) {
    if (m_entries[i].window != window) continue;
    dropped->push_back(std::move(m_entries[i].context));
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

bool AppKeyScripts::Match(uint32_t keyWord, int32_t modifiers, IWindow* window, Run* run) const {
  for (const Entry& e : m_entries) {
    if (e.keyWord != keyWord || e.modifiers != modifiers || (e.window && e.window != window)) continue;
    if (run) {
      run->script = e.script;
      run->context = e.context;
    }
    return true;
  }
  return false;
}

bool AppKeyScripts::OnGlobalKey(int32_t key, bool pressed, int32_t modifiers, IWindow* window) {
  const uint32_t word = KeyWord(key, pressed);
  {
    // Most keys bind nothing: they do not wait for a script that runs elsewhere.
    std::lock_guard<std::mutex> guard(m_lock);
    if (!Match(word, modifiers, window, nullptr)) return false;
  }
  ExecutorScope executor(m_engine);
  Run run;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!Match(word, modifiers, window, &run)) return false;
  }
  m_engine->Execute(run.script, nullptr, run.context.Get(), nullptr, nullptr);
  return true;
}

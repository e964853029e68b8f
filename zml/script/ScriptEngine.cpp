/*
 * Keeps what scripts share in one engine: the tree of globals under m_root, the table of numbered
 * object handles and the cache of parsed scripts. Execute takes the process-wide executor lock,
 * gets the token list from Parsed and passes it to RunScript. The cache has a lock of its own,
 * which is not held while a script is parsed or run. Handles travel as text: RegisterObject gives
 * one out, and lookups turn the text back into a number.
 */
#include "zml/script/ScriptEngine.h"

#include <mutex>

#include "ioworks/log/IConsoleLog.h"
#include "platform/Time.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/ScriptInterpreter.h"
#include "zml/script/ScriptNumbers.h"
#include "zml/script/ScriptObject.h"
#include "zml/script/ScriptObjectCore.h"

namespace {

// One script runs at a time in the process; a native method that waits for
// another thread leaves the lock for the wait (ScriptExecutorPause). A thread
// takes the lock once, at its outermost run; nested runs only count.
std::mutex g_executor;
// Counts the holds of this thread; above zero, the thread owns g_executor. The mutex is not
// recursive, so locking it again in a nested run would hang.
thread_local int t_executorHeld = 0;

// The console levels of errors and warnings.
constexpr int kConsoleErrorLevel = 7;
constexpr int kConsoleWarningLevel = 6;

// Parsed forms kept at most; beyond it the cache starts over (a skin's
// scripts are far fewer; texts built at run time would grow it without end).
constexpr size_t kMaxParsedForms = 4096;

// The cast keeps the low 32 bits, so the start number wraps after about 49.7 days of the counter.
uint32_t FirstHandleNumber() {
  // The millisecond reading of the performance counter, so handles differ
  // from run to run.
  return static_cast<uint32_t>(platform::PerformanceCounter() / 1000000);
}

}  // namespace

ScriptEngine::ExecutorHold::ExecutorHold() {
  if (t_executorHeld++ == 0) g_executor.lock();
}

ScriptEngine::ExecutorHold::~ExecutorHold() {
  if (--t_executorHeld == 0) g_executor.unlock();
}

bool IsScriptNameChar(unsigned short c, bool digitsAllowed) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') return true;
  return digitsAllowed && c >= '0' && c <= '9';
}

// Letters are ASCII only, and a digit may stand anywhere but first: "a1" and "_" pass, "1a" and
// the empty text do not.
bool IsScriptIdentifier(const TString<unsigned short>& text) {
  if (text.IsEmpty() || !IsScriptNameChar(text[0], false)) return false;
  for (int i = 1; i < text.Length(); ++i)
    if (!IsScriptNameChar(text[i], true)) return false;
  return true;
}

bool IsScriptIdentifierA(const char* text) {
  if (!text || !*text || !IsScriptNameChar(static_cast<unsigned char>(*text), false)) return false;
  for (const char* p = text + 1; *p; ++p)
    if (!IsScriptNameChar(static_cast<unsigned char>(*p), true)) return false;
  return true;
}

// Always "#" and eight upper-case hex digits: 255 gives "#000000FF". ScriptDataObject's
// MayNameObject tests for the "#".
TString<unsigned short> ScriptHandleText(uint32_t number) {
  TString<unsigned short> text;
  text.Format(W(u"#%08X"), number);
  return text;
}

ScriptEngine::ScriptEngine(IConsoleLog* log)
    : m_log(log), m_root(new ScriptObject(nullptr, false)), m_handles(FirstHandleNumber()) {
  if (m_log) m_log->AddRef();
  m_root->AddRef();
}

ScriptEngine::~ScriptEngine() {
  Shutdown();
  m_root->Release();
  if (m_log) m_log->Release();
}

// Releases the registered objects, the globals and the cached forms while the engine itself still
// stands. The destructor calls it before giving up m_root, which is used here.
void ScriptEngine::Shutdown() {
  for (IScriptObject* o : m_handles.TakeAll()) o->Release();
  static_cast<IScriptContainer*>(m_root->GetKindInterface())->RemoveAllChildren();
  std::lock_guard<std::mutex> guard(m_cacheLock);
  m_parsed.clear();
  m_last.reset();
}

size_t ScriptEngine::TextHash::operator()(const TString<unsigned short>& text) const {
  uint64_t h = 1469598103934665603ull;  // FNV-1a over the 16-bit units
  const unsigned short* c = text.Chars();
  for (int i = 0; i < text.Length(); ++i) h = (h ^ c[i]) * 1099511628211ull;
  return static_cast<size_t>(h);
}

std::shared_ptr<const ScriptTokenList> ScriptEngine::Parsed(const TString<unsigned short>& script) {
  {
    std::lock_guard<std::mutex> guard(m_cacheLock);
    // Repeated runs of one text, as in a handler called often, are answered by comparing buffers,
    // without hashing the text.
    if (m_last && script.SharesBufferWith(m_last->source)) return m_last;
    auto it = m_parsed.find(script);
    if (it != m_parsed.end()) {
      m_last = it->second;
      return it->second;
    }
  }
  // Parsed outside the lock, so a long script does not hold up other lookups. Two threads may then
  // parse the same text; emplace keeps the first list, and each caller still gets a usable one.
  std::shared_ptr<const ScriptTokenList> tokens = TokenizeScript(script);
  std::lock_guard<std::mutex> guard(m_cacheLock);
  // Lists in use outlive the clearing, because their users hold them by shared_ptr.
  if (m_parsed.size() >= kMaxParsedForms) m_parsed.clear();
  m_parsed.emplace(script, tokens);
  m_last = tokens;
  return tokens;
}

int ScriptEngine::Execute(const TString<unsigned short>& script, IScriptObject** result, IScriptObject* thisObject,
                          IScriptObject* arguments, IScriptObject* callingObject) {
  // An empty script succeeds without taking the lock and leaves *result untouched.
  if (script.IsEmpty()) return kOk;
  ExecutorHold hold;
  // Held here for the whole run, since a nested script may clear the cache or replace m_last.
  std::shared_ptr<const ScriptTokenList> tokens = Parsed(script);
  return RunScript(*this, *tokens, result, thisObject, arguments, callingObject);
}

// Gives up the lock however deeply runs are nested and returns the depth, which the same thread
// must pass to ResumeExecutor. The count is zeroed, so a script this thread starts meanwhile takes
// the lock anew.
int ScriptEngine::SuspendExecutor() {
  const int depth = t_executorHeld;
  if (depth > 0) {
    t_executorHeld = 0;
    g_executor.unlock();
  }
  return depth;
}

void ScriptEngine::ResumeExecutor(int depth) {
  if (depth <= 0) return;
  g_executor.lock();
  t_executorHeld = depth;
}

// Walks the path from the root, making a container for each missing part that a dot ends. Text
// after the last dot is not read: with "a.b", the object is added to container a. Containers made
// before a failure stay in the tree.
bool ScriptEngine::RegisterGlobal(IQorObject* object, const TString<unsigned short>& path) {
  if (!object) return false;
  QorPtr<IScriptObject> script;
  if (object->QueryInterface(IID_ScriptObject, script.Out(), true, nullptr) != kOk || !script) return false;
  QorPtr<IScriptObject> at(m_root);
  // The smart pointer takes over a reference rather than adding one, so the root is counted here
  // to balance its release.
  m_root->AddRef();
  int start = 0;
  for (int i = 0; i < path.Length(); ++i) {
    if (path[i] != '.') continue;
    TString<unsigned short> part = path.Mid(start, i - start);
    start = i + 1;
    QorPtr<IScriptObject> next;
    if (!at->GetChild(part, reinterpret_cast<IScriptObject**>(next.Out()), false)) {
      next = QorPtr<IScriptObject>(NewScriptContainer());
      if (!next) return false;
      next->SetName(part);
      IScriptContainer* container = AsScriptContainer(at.Get());
      if (!container || !container->AddChild(next.Get())) return false;
    }
    at = next;
  }
  IScriptContainer* container = AsScriptContainer(at.Get());
  return container && container->AddChild(script.Get());
}

bool ScriptEngine::UnregisterGlobal(const TString<unsigned short>& name) {
  return static_cast<IScriptContainer*>(m_root->GetKindInterface())->RemoveChild(name);
}

bool ScriptEngine::FindGlobal(const TString<unsigned short>& name, IScriptObject** out) {
  return m_root->GetChild(name, out, false);
}

// Refuses an object whose value is already a handle text found in the table. The new handle goes
// only to handleText; UnregisterObject finds the number through the object's value, so it works
// only while that value is the handle text.
bool ScriptEngine::RegisterObject(IScriptObject* object, TString<unsigned short>& handleText) {
  if (!object) return false;
  TString<unsigned short> current;
  object->GetValue(current);
  const uint32_t held = ScriptHandleNumber(current);
  if (held) {
    IScriptObject* registered = m_handles.Find(held);
    if (registered) {
      // Find returns a counted reference, needed here only to learn that the number is taken.
      registered->Release();
      return false;
    }
  }
  const uint32_t number = m_handles.Add(object);
  if (!number) return false;
  handleText = ScriptHandleText(number);
  return true;
}

bool ScriptEngine::UnregisterObject(IScriptObject* object) {
  if (!object) return false;
  TString<unsigned short> current;
  object->GetValue(current);
  const uint32_t number = ScriptHandleNumber(current);
  if (!number) return false;
  IScriptObject* removed = m_handles.Remove(number);
  if (!removed) return false;
  removed->Release();
  return true;
}

IScriptObject* ScriptEngine::LookupNumber(uint32_t number) { return number ? m_handles.Find(number) : nullptr; }

bool ScriptEngine::LookupObject(const TString<unsigned short>& handleText, IScriptObject** out) {
  *out = LookupNumber(ScriptHandleNumber(handleText));
  return *out != nullptr;
}

int ScriptEngine::Log(int kind, const TString<unsigned short>& text) {
  // Kinds other than error and warning are passed through as console levels themselves. Without a
  // log the text is dropped, and the result is still kOk.
  const int level = kind == kScriptLogError     ? kConsoleErrorLevel
                    : kind == kScriptLogWarning ? kConsoleWarningLevel
                                                : kind;
  if (m_log) m_log->Write(level, text.Chars(), true);
  return kOk;
}

bool ScriptEngine::IsValidIdentifier(const TString<unsigned short>& text) { return IsScriptIdentifier(text); }

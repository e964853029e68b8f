/*
 * Stores what elements ask of their window and carries none of it out. BuildRequest makes one heap
 * record per request and returns its address as the handle; QueueRequest, DropRequest and
 * CancelRequests then only set fields on that record. The queue holds plain pointers to records
 * the built list owns, so a record must outlive its place there. The readers return copies taken
 * under m_lock, so later calls don't alter what a test holds.
 */
#include "testsupport/toolkit/RecordingWindow.h"

#include <cctype>

#include "framework/foundation/BasicErrors.h"
#include "platform/MilliClock.h"

namespace testsupport {

namespace {

std::string Lowered(const char* name) {
  std::string s(name ? name : "");
  // tolower is defined only for unsigned char values and EOF, hence the inner cast.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool IsChangeMask(uint32_t bits) { return bits >= 1 && bits <= kChangeMaskAll; }

}  // namespace

RecordingWindow::RecordingWindow(IWindowList* globals) : m_globals(globals) {}

RecordingWindow::~RecordingWindow() = default;

int RecordingWindow::QueryInterface(const Guid&, void** out, bool, void*) {
  if (out) *out = nullptr;
  return kErrUnknownType;
}

int RecordingWindow::FaceObject::QueryInterface(const Guid&, void** out, bool, void*) {
  if (out) *out = nullptr;
  return kErrUnknownType;
}

int32_t RecordingWindow::EnumerateMonitors(TArray<MonitorRecord>* out) {
  // The list is optional: the count comes back either way, so null just asks for it.
  if (out) {
    out->RemoveAll();
    for (const MonitorRecord& m : monitors) out->Append(m);
  }
  return static_cast<int32_t>(monitors.size());
}

IWindow* RecordingWindow::Face() { return reinterpret_cast<IWindow*>(static_cast<IQorObject*>(&m_face)); }

void* RecordingWindow::BuildRequest(const ElementRequest& request, ElementEvent** attachCopy) {
  if (attachCopy) *attachCopy = nullptr;
  if (refuseRequests) return nullptr;
  // The window refuses an extent mode it does not know.
  if (request.bits == kRequestExtentMode) {
    // The pointer itself carries the mode number and is never dereferenced; 32, for one, gets null
    // and leaves no record.
    intptr_t mode = reinterpret_cast<intptr_t>(request.data);
    if (mode != 0 && mode != 16 && mode != 48) return nullptr;
  }
  auto built = std::make_unique<Built>();
  built->request = request;
  // request.data keeps the caller's pointer, which cancelling compares, while this copy stays
  // readable once the caller's record is gone.
  if (IsChangeMask(request.bits) && request.data) built->change = *static_cast<const ElementChange*>(request.data);
  if (request.bits == kRequestAttach && request.data) {
    built->attach = *static_cast<const ElementEvent*>(request.data);
    built->attach.window = Face();
    // The address stays good when the deque grows or ClearRecords moves the owner, because the
    // record sits on the heap behind a unique_ptr.
    if (attachCopy) *attachCopy = &built->attach;
  }
  std::lock_guard<std::mutex> guard(m_lock);
  m_built.push_back(std::move(built));
  return m_built.back().get();
}

// The handle must come from BuildRequest, as the cast is unchecked. Queueing it twice lists it
// twice.
bool RecordingWindow::QueueRequest(void* request, bool immediate) {
  auto* built = static_cast<Built*>(request);
  std::lock_guard<std::mutex> guard(m_lock);
  built->queued = true;
  built->immediate = immediate;
  built->queuedAt = platform::MilliClockNow();
  m_queued.push_back(built);
  return true;
}

// Only marks the record: it keeps its place in the lists, and a cancellation can still match it.
void RecordingWindow::DropRequest(void* request) {
  std::lock_guard<std::mutex> guard(m_lock);
  static_cast<Built*>(request)->dropped = true;
}

bool RecordingWindow::Matches(const Built& b, const ElementCancel& c) const {
  // A stopped request no longer matches, so repeating a cancellation with nothing new queued
  // returns false. One shared bit is enough: request bits 6 and cancel bits 4 meet in 4.
  if (b.stopped || b.request.element != c.element || (b.request.bits & c.bits) == 0) return false;
  switch (c.mode & ~kCancelWaiting) {
    case kCancelSameSource:
      return b.request.userData == c.userData;
    case kCancelSameSourceAndData:
      return b.request.userData == c.userData && b.request.data == c.data;
    case kCancelAll:
      return true;
    default:
      return false;
  }
}

bool RecordingWindow::CancelRequests(const ElementCancel& cancel) {
  std::lock_guard<std::mutex> guard(m_lock);
  // Recorded before matching, so cancellations that stop nothing are listed too. Only queued
  // requests are searched, not those merely built.
  m_cancels.push_back(cancel);
  bool stopped = false;
  for (Built* b : m_queued) {
    if (!Matches(*b, cancel)) continue;
    b->stopped = true;
    stopped = true;
  }
  return stopped;
}

bool RecordingWindow::CaptureControl(IElement* element, int32_t operation, const void* data) {
  Capture c{element, operation, DragStart{}};
  bool start = operation == kCaptureDrag || operation == kCapturePan || operation == kCaptureResize;
  if (start && data) c.drag = *static_cast<const DragStart*>(data);
  std::lock_guard<std::mutex> guard(m_lock);
  m_captures.push_back(c);
  return captureAnswer;
}

void RecordingWindow::SetWindowProperty(const char* name, int32_t value) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_properties[Lowered(name)] = Value{kPropertyInteger, value, 0.0};
}

void RecordingWindow::SetWindowProperty(const char* name, double value) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_properties[Lowered(name)] = Value{kPropertyDouble, 0, value};
}

void* RecordingWindow::GetProperty(const char* name, int32_t* type, bool addRef) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = m_properties.find(Lowered(name));
    if (found != m_properties.end()) {
      if (type) *type = found->second.type;
      // Points into a map node, which std::map keeps in place, so the address outlives the lock;
      // setting the name again changes the value behind it. An integer travels as the pointer
      // itself, so a stored 0 comes back as null.
      if (found->second.type == kPropertyDouble) return &found->second.real;
      return reinterpret_cast<void*>(found->second.word);
    }
  }
  // Reached after m_lock is released, so the global table is not called under it.
  return m_globals ? m_globals->GetGlobalProperty(name, type, addRef) : nullptr;
}

int32_t RecordingWindow::DispatchKey(int32_t key, bool pressed, int32_t modifiers) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_keys.push_back(Key{key, pressed, modifiers});
  return keyAnswer;
}

bool RecordingWindow::ReleaseCursor(IElement* owner) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_cursorReleases.push_back(owner);
  return true;
}

void RecordingWindow::ClientToScreen(TPoint* point) {
  point->x += screen.x;
  point->y += screen.y;
}

bool RecordingWindow::HoldsInput(IElement* element, bool asFocus) {
  // A null element holds nothing, even while focus or capture is itself null.
  return element && element == (asFocus ? focus : capture);
}

void RecordingWindow::SetDocked(IElement* element, bool docked) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (docked)
    m_docked.insert(element);
  else
    m_docked.erase(element);
}

void RecordingWindow::SendClose() {
  ++closes;
  // Runs without m_lock, so the callback may read the records.
  if (onClose) onClose();
}

std::vector<RecordingWindow::Built> RecordingWindow::BuiltRequests() {
  std::lock_guard<std::mutex> guard(m_lock);
  std::vector<Built> out;
  for (const auto& b : m_built) out.push_back(*b);
  return out;
}

std::vector<RecordingWindow::Built> RecordingWindow::QueuedRequests() {
  std::lock_guard<std::mutex> guard(m_lock);
  std::vector<Built> out;
  for (const Built* b : m_queued) out.push_back(*b);
  return out;
}

std::vector<ElementCancel> RecordingWindow::Cancels() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_cancels;
}

std::vector<RecordingWindow::Capture> RecordingWindow::Captures() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_captures;
}

std::vector<RecordingWindow::Key> RecordingWindow::Keys() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_keys;
}

std::vector<IElement*> RecordingWindow::CursorReleases() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_cursorReleases;
}

std::set<IElement*> RecordingWindow::Docked() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_docked;
}

void RecordingWindow::ClearRecords() {
  std::lock_guard<std::mutex> guard(m_lock);
  // From here on a cancellation can't stop the requests queued earlier. Docked elements,
  // properties and the public counters are left as they are.
  m_queued.clear();
  // Built requests stay alive (an element's pending attach record may be one); they are only no
  // longer listed.
  for (auto& b : m_built) m_kept.push_back(std::move(b));
  m_built.clear();
  m_cancels.clear();
  m_captures.clear();
  m_keys.clear();
  m_cursorReleases.clear();
}

}  // namespace testsupport

// RecordingKind: an element kind for tests, built on ElementBase over a toolkit implementation
// element, that records the notifications reaching its own face (Notify, ChildNotify,
// ListenerNotify) before forwarding them, with copies of the records of notification 32, the point
// of a double click, the end of a timed request (15, 16, 17) and the geometry of a step or a final
// step (23, 19), each timer call (OnTimer) and each double set (SetProperty); and counts its
// destructions; also the pointer and key events reaching the face, and a hit code it may be told
// to answer. Each record may carry a time the test reads when it arrives (SetClock: the window
// thread's pass time, say). Made like any kind (HandOutElement), with the creator that makes its
// implementation (the toolkit's factory, linked into the test).
//
// Threading: the records are locked; a kind is notified on whatever thread the toolkit uses. The
// clock is set before the kind is notified.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "toolkit/element/ElementBase.h"

namespace testsupport {

class RecordingKind final : public ElementBase {
 public:
  struct Note {
    int32_t code;
    intptr_t value;
    DockChange dock;            // a copy for kNotifyDocking
    TPoint point{0, 0};         // a copy for kNotifyDoubleClick, kNotifySizing, kNotifyPanning, the drop point
    std::vector<TString<unsigned short>> files{};  // a copy of the paths of kNotifyFilesDropped
    IElement* other = nullptr;  // the child (ChildNotify) or the watched element (ListenerNotify)
    RequestEnd end{};           // a copy for kNotifyValueEnded, kNotifyTimerEnded, kNotifyChangeEnded
    ElementGeometry geometry{};  // a copy for kNotifyStep and kNotifyGeometry
    uint32_t time = 0;           // the clock's time when it arrived
  };
  struct Timer {
    TimerRecord record;
    uint32_t time;
  };
  struct PropertyValue {  // a double set through SetProperty
    std::string name;
    double value;
    uint32_t time;
  };

  RecordingKind(IQorObject* outer, QCreateInstanceProc create, std::atomic<int>* destroyed = nullptr,
                const Guid* implementation = &IID_Element)
      : ElementBase(implementation, outer, create), m_destroyed(destroyed) {}
  ~RecordingKind() override {
    if (m_destroyed) ++*m_destroyed;
  }

  int32_t Notify(int32_t code, intptr_t value) override {
    Note note{code, value, DockChange{}};
    if (code == kNotifyDocking && value) note.dock = *reinterpret_cast<const DockChange*>(value);
    if ((code == kNotifyDoubleClick || code == kNotifySizing || code == kNotifyPanning) && value)
      note.point = *reinterpret_cast<const TPoint*>(value);
    if (code == kNotifyFilesDropped && value) {
      const DropRecord& drop = *reinterpret_cast<const DropRecord*>(value);
      note.point = drop.point;
      for (int32_t i = 0; drop.files && i < drop.files->Count(); ++i) note.files.push_back((*drop.files)[i]);
    }
    if ((code == kNotifyValueEnded || code == kNotifyTimerEnded || code == kNotifyChangeEnded) && value)
      note.end = *reinterpret_cast<const RequestEnd*>(value);
    if ((code == kNotifyStep || code == kNotifyGeometry) && value)
      note.geometry = *reinterpret_cast<const ElementGeometry*>(value);
    note.time = Now();
    Record(&m_notes, note);
    return ElementBase::Notify(code, value);
  }
  void OnTimer(const TimerRecord* timer) override {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_timers.push_back(Timer{*timer, m_clock ? m_clock() : 0});
    }
    ElementBase::OnTimer(timer);
  }
  bool SetProperty(const char* name, void* value, int32_t type) override {
    if (type == kPropertyDouble && name && value) {
      std::lock_guard<std::mutex> guard(m_lock);
      m_doubles.push_back(PropertyValue{name, *static_cast<const double*>(value), m_clock ? m_clock() : 0});
    }
    return ElementBase::SetProperty(name, value, type);
  }
  // Pointer events (PointerInput: code, point, mode, value) and key events (KeyInput: kind in
  // code, flags in mode, key in value) that reached the face.
  struct InputCall {
    int32_t code;
    bool withPoint;
    TPoint point;
    uint32_t mode;
    intptr_t value;
  };
  int32_t PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) override {
    Record(&m_pointer, InputCall{code, point != nullptr, point ? *point : TPoint{0, 0}, mode, value});
    return ElementBase::PointerInput(code, point, mode, value);
  }
  int32_t KeyInput(int32_t kind, uint32_t flags, int32_t key) override {
    Record(&m_keys, InputCall{kind, false, TPoint{0, 0}, flags, key});
    return ElementBase::KeyInput(kind, flags, key);
  }
  std::vector<InputCall> PointerCalls() { return Copy(m_pointer); }
  std::vector<InputCall> KeyCalls() { return Copy(m_keys); }
  // The hit code HitTest answers everywhere from now on (-1: the implementation's).
  void SetHitCode(int64_t code) { m_hitCode.store(code); }
  uint32_t HitTest(const TPoint* point) override {
    const int64_t code = m_hitCode.load();
    return code < 0 ? ElementBase::HitTest(point) : static_cast<uint32_t>(code);
  }

  std::vector<PropertyValue> Doubles() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_doubles;
  }
  // The time each record takes when it arrives (null: 0).
  void SetClock(std::function<uint32_t()> clock) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_clock = std::move(clock);
  }
  std::vector<Timer> Timers() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_timers;
  }
  int32_t ChildNotify(int32_t code, IElement* child, intptr_t value) override {
    Note note{code, value, DockChange{}};
    note.other = child;
    Record(&m_childNotes, note);
    return ElementBase::ChildNotify(code, child, value);
  }
  int32_t ListenerNotify(int32_t code, IElement* watched, intptr_t value) override {
    Note note{code, value, DockChange{}};
    note.other = watched;
    Record(&m_listenerNotes, note);
    return ElementBase::ListenerNotify(code, watched, value);
  }

  // What arrived, in order; Codes lists the notification codes alone.
  std::vector<Note> Notes() { return Copy(m_notes); }
  std::vector<Note> ChildNotes() { return Copy(m_childNotes); }
  std::vector<Note> ListenerNotes() { return Copy(m_listenerNotes); }
  std::vector<int32_t> Codes() {
    std::vector<int32_t> codes;
    for (const Note& n : Notes()) codes.push_back(n.code);
    return codes;
  }
  std::vector<Note> NotesOf(int32_t code) {
    std::vector<Note> out;
    for (const Note& n : Notes())
      if (n.code == code) out.push_back(n);
    return out;
  }
  std::vector<Note> ChildNotesOf(int32_t code) {
    std::vector<Note> out;
    for (const Note& n : ChildNotes())
      if (n.code == code) out.push_back(n);
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_notes.clear();
    m_childNotes.clear();
    m_listenerNotes.clear();
    m_timers.clear();
    m_doubles.clear();
    m_pointer.clear();
    m_keys.clear();
  }

 private:
  uint32_t Now() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_clock ? m_clock() : 0;
  }
  template <typename T>
  void Record(std::vector<T>* list, const T& item) {
    std::lock_guard<std::mutex> guard(m_lock);
    list->push_back(item);
  }
  template <typename T>
  std::vector<T> Copy(const std::vector<T>& list) {
    std::lock_guard<std::mutex> guard(m_lock);
    return list;
  }

  std::atomic<int>* m_destroyed;
  std::mutex m_lock;
  std::vector<Note> m_notes;
  std::vector<Note> m_childNotes;
  std::vector<Note> m_listenerNotes;
  std::vector<Timer> m_timers;
  std::vector<PropertyValue> m_doubles;
  std::vector<InputCall> m_pointer;
  std::vector<InputCall> m_keys;
  std::atomic<int64_t> m_hitCode{-1};
  std::function<uint32_t()> m_clock;
};

}  // namespace testsupport

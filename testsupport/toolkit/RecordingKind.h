// RecordingKind: an element kind for tests, built on ElementBase over a toolkit implementation
// element, that records the notifications reaching its own face (Notify, ChildNotify,
// ListenerNotify) before forwarding them, with copies of the records of notification 32 and the
// point of a double click, and counts its destructions. Made like any kind (HandOutElement), with
// the creator that makes its implementation (the toolkit's factory, linked into the test).
//
// Threading: the records are locked; a kind is notified on whatever thread the toolkit uses.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "toolkit/element/ElementBase.h"

namespace testsupport {

class RecordingKind final : public ElementBase {
 public:
  struct Note {
    int32_t code;
    intptr_t value;
    DockChange dock;            // a copy for kNotifyDocking
    TPoint point{0, 0};         // a copy for kNotifyDoubleClick
    IElement* other = nullptr;  // the child (ChildNotify) or the watched element (ListenerNotify)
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
    if (code == kNotifyDoubleClick && value) note.point = *reinterpret_cast<const TPoint*>(value);
    Record(&m_notes, note);
    return ElementBase::Notify(code, value);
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
  void Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_notes.clear();
    m_childNotes.clear();
    m_listenerNotes.clear();
  }

 private:
  void Record(std::vector<Note>* list, const Note& note) {
    std::lock_guard<std::mutex> guard(m_lock);
    list->push_back(note);
  }
  std::vector<Note> Copy(const std::vector<Note>& list) {
    std::lock_guard<std::mutex> guard(m_lock);
    return list;
  }

  std::atomic<int>* m_destroyed;
  std::mutex m_lock;
  std::vector<Note> m_notes;
  std::vector<Note> m_childNotes;
  std::vector<Note> m_listenerNotes;
};

}  // namespace testsupport

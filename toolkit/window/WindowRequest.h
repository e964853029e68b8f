// WindowRequest: one piece of work for a window's thread (an element's event, a posted call, a full
// repaint), as the window keeps it from its posting to its end, and the records its payload may be.
//
// The flags word holds the request bits (RequestBit and the change mask, Events.h) in bits 0-26,
// the finished mark in bit 27 (ended, or superseded by a newer request) and the payload's kind in
// bits 28-31. The payload is the kind's record, taken from the window thread's pools
// (RequestPools.h) or made for the request, or the event's data word itself (kind 0).
//
// Which list a request waits in follows from its bits (KindOf): changes, attaches, commands, and
// the rest (invalidations and redraw steps) applied after them.
//
// Ownership: a request counts its element (and the objects its payload names) until it is freed;
// its payload belongs to it.
#pragma once

#include <atomic>
#include <cstdint>

#include "toolkit/IWindow.h"
#include "toolkit/element/Events.h"

class Element;
class Region;
class IQorObject;

enum RequestWord : uint32_t {
  kRequestBitsMask = 0x7FFFFFF,
  kRequestFinished = 0x8000000,
  kPayloadShift = 28,
};

enum PayloadKind : uint32_t {
  kPayloadWord = 0,          // the data word itself
  kPayloadRegion = 1,        // a Region of the region pool
  kPayloadChange = 2,        // an ElementChange of the change pool
  kPayloadValue = 3,         // a ValueRecord of the value pool (invalidate, redraw step)
  kPayloadAttach = 4,        // the window's copy of the ElementEvent
  kPayloadObjects = 5,       // an ObjectRecord: a posted call, or a dock target and its source
  kPayloadRegionRecord = 7,  // a RegionRecord of the region-record pool (set region)
  kPayloadZOrder = 8,        // a ZOrderRecord
  kPayloadAnimation = 10,    // a PropertyAnimation of the animation pool
};

// The four lists a window keeps, front and back, and the order a pass takes them in.
enum RequestKind : int { kKindAttach = 0, kKindChange = 1, kKindApply = 2, kKindCommand = 3, kKindCount = 4 };

// The bits that make a request of each kind, tried in this order: change, attach, command; the
// rest is applied.
constexpr uint32_t kChangeKindBits = 0x99483F;
constexpr uint32_t kAttachKindBits = 0x180;
constexpr uint32_t kCommandKindBits = 0x366B400;

inline RequestKind KindOf(uint32_t bits) {
  if (bits & kChangeKindBits) return kKindChange;
  if (bits & kAttachKindBits) return kKindAttach;
  if (bits & kCommandKindBits) return kKindCommand;
  return kKindApply;
}

// Codes of a z-order request besides the layer types: just below, or just above, another element.
enum ZOrderCode : int32_t { kZOrderBelow = 0xFFFE, kZOrderAbove = 0xFFFF };

struct ValueRecord {
  intptr_t value;
  Region* region;  // of the region pool, or null: the whole element
};

struct RegionRecord {
  Region* region;  // of the region pool
  int32_t width;
  int32_t height;
};

struct ZOrderRecord {
  int32_t code;       // a layer type, or a ZOrderCode
  IElement* element;  // the element to go below or above (counted), else null
};

// Counted objects: a posted call (object) with its argument (word), or a dock target (object, an
// IPlacement) and the element that asked (element).
struct ObjectRecord {
  IQorObject* object;
  intptr_t word;
  IElement* element;
};

struct WindowRequest {
  Element* element;  // null for the window's own requests
  uint32_t flags;    // RequestWord
  intptr_t extra;
  uint32_t start;     // ms of the millisecond clock
  int32_t duration;   // 0 once, -1 without end
  void* payload;      // by the payload kind
  intptr_t userData;  // the source element, handed back in notifications
  int32_t generation;                 // the element's attach generation at the posting
  std::atomic<uint32_t> stopped{0};   // 1 once a cancellation matched (any thread, queue lock)
  WindowRequest* prev = nullptr;      // the links of the list it waits in
  WindowRequest* next = nullptr;

  uint32_t Bits() const { return flags & kRequestBitsMask; }
  PayloadKind Payload() const { return static_cast<PayloadKind>(flags >> kPayloadShift); }
  void SetPayload(PayloadKind kind, void* record) {
    flags = (flags & ~(0xFu << kPayloadShift)) | (static_cast<uint32_t>(kind) << kPayloadShift);
    payload = record;
  }
  bool Finished() const { return (flags & kRequestFinished) != 0; }
  bool Stopped() const { return stopped.load(std::memory_order_acquire) != 0; }
  intptr_t Word() const { return reinterpret_cast<intptr_t>(payload); }
  ElementChange* Change() const { return static_cast<ElementChange*>(payload); }
};

// A list of requests linked through their own links (nothing is allocated to keep one): in the
// order appended, or for the timeline sorted by start.
class RequestList {
 public:
  WindowRequest* Head() const { return m_head; }
  bool IsEmpty() const { return m_head == nullptr; }
  void Append(WindowRequest* r);
  // After every request whose start is not later than r's (times of the wrapping clock).
  void InsertByStart(WindowRequest* r);
  void Remove(WindowRequest* r);
  // Moves every request of other to the end of this list.
  void TakeAll(RequestList& other);

 private:
  WindowRequest* m_head = nullptr;
  WindowRequest* m_tail = nullptr;
};

// Whether time a lies after time b on the wrapping millisecond clock.
inline bool TimeAfter(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) > 0; }

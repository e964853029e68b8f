// Events: every code and record that elements, their windows and the libraries that build element
// kinds exchange: the value types of properties, the event codes of IElement::HandleEvent and the
// window request bits they queue, the change masks and the geometry change record, the capture
// operations, the QueryInfo codes, the notifications, the flag words, the hit codes of ElementMode,
// the pointer and key input codes, and the records passed with them. One home, so a code cannot
// mean two things in two files.
//
// Records that cross libraries (ElementEvent, ElementChange, DockChange) keep one layout in every
// copy of this header; fields that may hold a pointer or a native handle are pointer-sized.
#pragma once

#include <cstdint>

#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"
#include "toolkit/IRegion.h"

class IElement;
class IWindow;
class ISurface;

// The value types of properties (of elements, windows and the global table): how a table keeps a
// value it is given.
enum PropertyType : int32_t {
  kPropertyInteger = 1,       // the 32-bit value itself, held in place
  kPropertyDouble = 2,        // a copy of the double the value points to
  kPropertyObject = 4,        // an object pointer held without a reference
  kPropertyCounted = 5,       // an IQorObject holding one reference
  kPropertyCountedOwned = 6,  // as 5, and dropped when its element leaves its window
  kPropertyText = 7,          // a copy of the 16-bit text the value points to
};

// Event codes of IElement::HandleEvent and CancelEvent (multiples of 64). Codes 1 to 63 are change
// masks instead (ChangeMask).
enum ElementEventCode : int32_t {
  kEventAttach = 64,   // data: ElementEvent
  kEventDetach = 128,  // close
  kEventShow = 192,    // data non-zero shows, zero hides
  kEventEnable = 256,  // data non-zero disables, zero enables
  kEventInvalidate = 320,
  kEventCapturePointer = 384,
  kEventTakeFocus = 448,
  kEventReleasePointer = 512,
  kEventRedrawStep = 576,          // ignored without data
  kEventTimer = 640,               // the data comes back as the timer id
  kEventStartDrag = 704,           // data: DragStart
  kEventStartPan = 768,            // data: DragStart
  kEventStartResize = 832,         // data: DragStart
  kEventExtentMode = 960,          // data bits 0x10 and 0x20
  kEventIndependentLayout = 1024,  // data bit 0x40
  kEventScrollCoupling = 1088,     // data bits 0x100 and 0x200
  kEventZOrder = 1152,
  kEventSetRegion = 1280,
  kEventMinimize = 1344,
  kEventTopmost = 1408,
  kEventClipParent = 1472,  // data: the new clip parent
  kEventDock = 1536,        // data: the placement record docked to
  kEventReplace = 1600,     // place again from the placement
  kEventAnimateProperty = 1664,
  kEventPushModal = 3072,
  kEventPopModal = 3136,
};

// The components of a change mask (event codes 1 to 63); the data is an ElementChange.
enum ChangeMask : uint32_t {
  kChangePosition = 0x01,
  kChangeSize = 0x02,
  kChangeContentSize = 0x04,
  kChangeEdges = 0x08,
  kChangeAnchors = 0x10,
  kChangeScroll = 0x20,
  kChangeMaskAll = 0x3F,
};

// The bits of a window request (the window thread's work), which the event codes queue. The geometry
// bits are the change mask's.
enum RequestBit : uint32_t {
  kRequestInvalidate = 0x40,
  kRequestAttach = 0x80,
  kRequestDetach = 0x100,
  kRequestRedrawStep = 0x200,
  kRequestTimer = 0x400,
  kRequestShow = 0x800,
  kRequestMinimize = 0x1000,
  kRequestTopmost = 0x2000,
  kRequestClipParent = 0x4000,
  kRequestEnable = 0x8000,
  kRequestExtentMode = 0x10000,
  kRequestIndependentLayout = 0x20000,
  kRequestScrollCoupling = 0x40000,
  kRequestZOrder = 0x80000,
  kRequestSetRegion = 0x100000,
  kRequestCall = 0x200000,  // window level: run a function object
  kRequestDock = 0x400000,
  kRequestReplace = 0x800000,
  kRequestFullRepaint = 0x1000000,  // window level
  kRequestAnimateProperty = 0x2000000,
};

// The window's input operations that some event codes run at once instead of queueing.
enum CaptureOperation : int32_t {
  kCapturePointer = 1,
  kCaptureFocus = 2,
  kCaptureEndPointer = 3,
  kCaptureDropFocus = 4,
  kCaptureDrag = 8,
  kCaptureReleaseAll = 15,
  kCapturePushModal = 17,
  kCapturePopModal = 18,
  kCaptureResize = 19,
  kCapturePan = 20,
  kCaptureDropTemporary = 23,
};

// Match modes of CancelEvent (its extra argument), plus kCancelWaiting to also search requests that
// still wait for their start time.
enum CancelMode : int32_t {
  kCancelNothing = 1,
  kCancelSameSource = 2,
  kCancelSameSourceAndData = 3,
  kCancelAll = 4,
  kCancelWaiting = 8,
};

// Codes of IElement::QueryInfo.
enum QueryInfoCode : int32_t {
  kInfoHitRegion = 0,      // answers the region (not counted)
  kInfoRect = 1,           // copies a TRect (the edge offsets)
  kInfoFractions = 2,      // copies four doubles (the anchors)
  kInfoPosition = 3,       // copies a TPoint
  kInfoSize = 4,           // copies a TPoint (width, height)
  kInfoContentSize = 5,    // copies a TPoint
  kInfoContentOffset = 6,  // copies a TPoint (the scroll position)
  kInfoFlags = 7,          // answers the flags word
  kInfoValue = 8,          // answers the attachment record's value
  kInfoHasFocus = 9,
  kInfoHasCapture = 10,
  kInfoInWindow = 11,
  kInfoParent = 12,     // answers the parent, counted
  kInfoWindow = 13,     // answers the window's IWindow face, counted
  kInfoAlwaysOne = 14,  // and 15
  kInfoName = 16,       // copies into a TString<unsigned short>
  kInfoMinimised = 17,
  kInfoTopmost = 18,
};

// Notifications that reach IElement::Notify (and, from a child, the parent's ChildNotify).
enum ElementNotification : int32_t {
  kNotifyInserted = 1,  // value: the window's copy of the ElementEvent (a kind may add flags)
  kNotifyAttached = 2,
  kNotifyDetached = 4,
  kNotifyClick = 5,
  kNotifyHoverOwner = 6,     // value 1 became, 0 stopped being the window's hover owner
  kNotifyPointerInside = 7,  // value 1 entered, 0 left
  kNotifyDrag = 8,           // value 1 started, 0 ended
  kNotifyResize = 9,
  kNotifyPan = 10,
  kNotifySizing = 12,
  kNotifyPanning = 13,
  kNotifyDoubleClick = 14,  // value: the TPoint of the second release
  kNotifyValueEnded = 15,
  kNotifyTimerEnded = 16,
  kNotifyChangeEnded = 17,
  kNotifyFilesDropped = 18,
  kNotifyGeometry = 19,
  kNotifyRegion = 20,
  kNotifyExtentMode = 21,
  kNotifyZOrder = 22,
  kNotifyStep = 23,
  kNotifyShown = 28,
  kNotifyHidden = 29,
  kNotifyEnabled = 30,
  kNotifyDisabled = 31,
  kNotifyDocking = 32,  // value: DockChange
};

// The flags word of an element (its ElementEvent and QueryInfo 7) and the requested flags word that
// events 192, 256, 960, 1024 and 1088 change.
enum ElementFlag : uint32_t {
  kFlagShownRequested = 0x1,
  kFlagDisabledRequested = 0x2,
  kFlagLayered = 0x4,       // a layered top-level window
  kFlagTransparent = 0x4,   // (an element in a window) what lies below shows through it
  kFlagExtentModes = 0x30,  // window-extent mode 16 or 48
  kFlagExtentClip = 0x10,
  kFlagExtentOutline = 0x20,
  kFlagIndependentLayout = 0x40,
  kFlagVisible = 0x80,
  kFlagScrollExemptX = 0x100,  // not coupled to the parent's horizontal scroll offset
  kFlagScrollExemptY = 0x200,
  kFlagDisabled = 0x400,
  kFlagContentRelative = 0x1000,  // (window thread's flags) the content extent counts in the content size
  kFlagNonDrawing = 0x2000,       // the element is never painted
  kFlagTakesFocus = 0x4000,
  kFlagNoWheelScroll = 0x8000,
};

// The attach flags of an ElementEvent.
enum AttachFlag : uint32_t {
  kAttachLayerTypes = 0x7,  // the layer type: where the element enters the window's z-order
  kAttachOwnWindow = 0x8,   // a top-level window of its own
};

// Hit codes (IElement::HitTest): the low bits are states, bits 12 to 15 a drag, pan or resize code.
enum ElementMode : uint32_t {
  kModeNone = 0,
  kModeActive = 1,
  kModeInactive = 2,
  kModeInputFocus = 8,
  kModeDropTarget = 0x10,
  kModeDragX = 0x1000,
  kModeDragY = 0x2000,
  kModeDrag = 0x3000,
  kModePanX = 0x4000,
  kModePanY = 0x5000,
  kModePan = 0x6000,
  kModeLeft = 0x7000,
  kModeTopLeft = 0x8000,
  kModeTop = 0x9000,
  kModeTopRight = 0xA000,
  kModeRight = 0xB000,
  kModeBottomRight = 0xC000,
  kModeBottom = 0xD000,
  kModeBottomLeft = 0xE000,
  kModeDragCodes = 0xF000,
};

// Codes of IElement::PointerInput. The mode argument carries the hit code in its low 24 bits and the
// modifier byte (1 Control, 2 Shift) in its top byte.
enum PointerInputCode : int32_t {
  kPointerLeftDown = 0x1001,
  kPointerLeftUp = 0x1002,
  kPointerMiddleDown = 0x1003,
  kPointerMiddleUp = 0x1004,
  kPointerRightUp = 0x1005,
  kPointerRightDown = 0x1006,
  kPointerMove = 0x1007,
  kPointerCaptureLost = 0x1009,  // value: the element that took it
  kPointerHoverOwner = 0x1010,   // value 1 became, 0 stopped being the hover owner
  kPointerInside = 0x1011,       // value 1 entered, 0 left
  kPointerCursorQuery = 0x1013,  // answers a CursorKind
};
constexpr uint32_t kHitCodeBits = 0xFFFFFF;
constexpr int kModifierShift = 24;

// Kinds of IElement::KeyInput; the modifier byte is the top byte of its flags.
enum KeyInputKind : int32_t {
  kKeyFocusGained = 1,
  kKeyFocusLost = 2,
  kKeyDown = 3,
  kKeyUp = 4,
  kKeyCharacter = 5,  // the key is a UTF-16 unit
};
// The wheel arrives as key-down pseudo-keys, one per tenth of a notch.
enum WheelKey : int32_t { kWheelAway = 513, kWheelToward = 514 };

// The window's cursor kinds (what a cursor query answers; 0 is no preference).
enum CursorKind : int32_t {
  kCursorNone = 0,
  kCursorArrow = 1,
  kCursorSizeNwse = 2,
  kCursorSizeNesw = 3,
  kCursorSizeWe = 4,
  kCursorSizeNs = 5,
  kCursorSizeAll = 6,
  kCursorNo = 7,
  kCursorHand = 8,
  kCursorIBeam = 9,
  kCursorCross = 10,
};

// The input records the window's native side hands its input dispatcher (on the GUI thread), by
// type. Pointer records carry client coordinates of the native window (window coordinates plus the
// window's origin), the modifier word (1 Control, 2 Shift, 4 left, 8 middle, 0x10 right button), the
// time (ms of the millisecond clock) and whether the point lies inside the window.
enum InputType : int32_t {
  kInputLeftDown = 5,
  kInputLeftUp = 6,
  kInputMove = 7,  // also when the window becomes active, and on every capture timer tick
  kInputMiddleDown = 9,
  kInputMiddleUp = 10,
  kInputRightDown = 11,
  kInputRightUp = 12,
  kInputKeyUp = 13,
  kInputKeyDown = 14,    // a virtual-key code, or a WheelKey (one record per tenth of a notch)
  kInputCharacter = 16,  // key: one UTF-16 unit of what was typed
  kInputFilesDropped = 21,
  kInputRecheck = 22,  // the pointer at its last position again (asked by the window thread)
};
// The modifier word of input records.
enum InputModifier : uint32_t {
  kInputControl = 0x1,
  kInputShift = 0x2,
  kInputLeftButton = 0x4,
  kInputMiddleButton = 0x8,
  kInputRightButton = 0x10,
};
struct InputRecord {
  uint32_t modifiers;
  int32_t x;
  int32_t y;
  uint32_t time;
  bool inside;
  int32_t key;                                   // key records: the virtual-key code or the UTF-16 unit
  const TArray<TString<unsigned short>>* files;  // a drop: the dropped paths, else null
};

// The record of notification 18: the dropped paths and the drop point (window coordinates).
struct DropRecord {
  const TArray<TString<unsigned short>>* files;
  TPoint point;
};

// The data of the drag, pan and resize starts (events 704, 768, 832).
struct DragStart {
  int32_t code;  // the ElementMode drag code (the pan flags for a pan)
  int32_t x;     // where the press happened, element coordinates
  int32_t y;
  int32_t button;  // 0 left, 1 middle, 2 right
};

// An element's geometry, and each half of an ElementChange: positions in window coordinates (in an
// ElementChange relative to the parent; for a root the window's screen position).
struct ElementGeometry {
  int32_t x;
  int32_t y;
  int32_t scrollX;
  int32_t scrollY;
  int32_t width;
  int32_t height;
  int32_t contentWidth;
  int32_t contentHeight;
  TRect edges;        // pixel offsets of the left, top, right and bottom edge from their anchors
  double anchors[4];  // the edges as fractions of the parent's reference size
};

// (out values, start values, target values, count, t in (0, 1), user data): writes the interpolated
// values. Geometry passes 12 values (x, y, width, height, the four edge offsets, the four anchors in
// 16.16 fixed point); a property animation one value in 16.16.
using InterpolationCallback = void (*)(int32_t* out, const int32_t* start, const int32_t* target, int32_t count,
                                       double t, intptr_t userData);

// The change flags of an ElementChange.
enum ChangeFlag : uint32_t {
  kChangeFromCurrent = 0x001,  // the start state is the current geometry at the first step
  kChangeScrollRelative = 0x002,
  kChangeKeepX = 0x004,
  kChangeKeepY = 0x008,
  kChangeKeepWidth = 0x010,
  kChangeKeepHeight = 0x020,
  kChangePositionRelative = 0x040,
  kChangeSizeRelative = 0x080,
  kChangeContentRelative = 0x100,
  kChangeEdgesRelative = 0x200,
  kChangeAnchorsRelative = 0x400,
  kChangeFromPlacement = 0x800,
};

// The data of a change mask.
struct ElementChange {
  ElementGeometry start;
  ElementGeometry target;
  InterpolationCallback callback;  // null: the target at once
  intptr_t userData;
  uint32_t flags;  // ChangeFlag
};

// An element's attachment record: the data of event 64.
struct ElementEvent {
  IElement* parent;     // null: a top-level window of its own
  TRect rect;           // the edge offsets
  double fractions[4];  // the anchors
  IRegion* hitRegion;
  uint32_t flags;        // ElementFlag
  uint32_t attachFlags;  // AttachFlag
  intptr_t value;        // QueryInfo 8 (an adopted native window's id with kAttachOwnWindow)
  TString<unsigned short> name;
  IWindow* window;  // filled in by the window the record is queued to
};

// The record of notification 32, one per docking change. The codes are the same everywhere.
enum DockChangeCode : int32_t {
  kDockSlaveDocked = 0,
  kDockSlaveUndocked = 1,
  kDockMasterDocked = 2,
  kDockMasterUndocked = 3,
};
struct DockChange {
  TString<unsigned short> name;  // the dock point's name
  int32_t code;                  // DockChangeCode
  IElement* element;             // the element told (counted by the record's holder)
};

// What a timer request hands to IElement::OnTimer on each pass.
struct TimerRecord {
  uint32_t start;
  int32_t duration;  // -1 without end
  uint32_t elapsed;  // now - start, at most the duration
  uint32_t now;
  IElement* source;  // the element the timer was asked for (its OnTimer is called)
  intptr_t data;     // the data given with event 640
};

// What notifications 15 (a value request: invalidate or redraw step), 16 (a timer) and 17 (a
// geometry change) carry when a request with a duration ends: on its own, when its element left the
// window, or stopped by CancelEvent.
struct RequestEnd {
  uint32_t start;
  int32_t duration;      // -1 without end
  uint32_t elapsed;      // the last pass's time - start, at most the duration
  uint32_t now;          // the last pass's time
  intptr_t userData;     // the source element of the request
  intptr_t data;         // 15 the step's value, 16 the timer's data, 17 the change's user data
  uint32_t stopped;      // 1 when a CancelEvent ended it
  uint32_t changeFlags;  // 17: the change mask
};

// The data of event 1664: a property of the element animated from the start to the end value
// over the event's duration (SetProperty with a double on every pass, the end value last).
enum PropertyAnimationFlag : uint32_t {
  kAnimateFromCurrent = 0x1,  // the start value is the property's value at the first step
};
struct PropertyAnimation {
  TString<char> name;
  uint32_t flags;  // PropertyAnimationFlag
  double startValue;
  double endValue;
  InterpolationCallback callback;  // null: the end value at once; called with one 16.16 value
  intptr_t userData;
};

// The data of events 320 (invalidate; may be null: all of the element) and 576 (a redraw step of an
// animated drawing): the step's value and the part of the element concerned (null: all of it, in
// element coordinates; copied).
struct StepData {
  intptr_t value;
  IRegion* region;
};

// The data of event 1280 (set the element's region): the region (element coordinates; copied) and
// the size that goes with it.
struct RegionData {
  IRegion* region;
  int32_t width;
  int32_t height;
};

// The data of event 1152 (z-order): a layer type (0-7, where the element enters as at its attach),
// or 0xFFFE just below, 0xFFFF just above another element of the window (which it then shares the
// layer type of).
struct ZOrderData {
  int32_t code;
  IElement* element;  // for 0xFFFE and 0xFFFF
};

// An animation step the window thread hands to an element's drawing.
struct StepRecord {
  uint32_t start;
  int32_t duration;
  uint32_t elapsed;
  uint32_t now;
  intptr_t userData;
  intptr_t value;
};
struct DrawContext {
  int32_t stepCount;
  const StepRecord* steps;
  uint32_t now;
};

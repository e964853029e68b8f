// IWindow: a top-level window of the toolkit: one native window on the screen (layered, with
// per-pixel alpha, or plain and shaped by its outline), the tree of elements its root element brings,
// the window's own thread that carries out the elements' requests, paints them into the window's
// surface and puts the surface on the screen, and the input that the GUI thread turns into the
// system's input records for the window's input dispatcher. Made by the toolkit's factory
// (CLSID_Tovrin with IID_Window), or for an element attached without a parent (its window's root).
//
// The window's life: it begins on screen when the attach of its root element is first processed:
// the window is started (its monitors enumerated, its dithering checked, its thread started; a
// thread that cannot start refuses the attach and leaves the window unstarted); it runs while
// elements are attached; when the root element leaves, the native window is destroyed; when the last
// element has left, the thread ends after its pass and lets go of the reference it held. The last
// Release destroys the window; the last window to go ends the GUI loop with code 0.
//
// Activation (what every input test relies on): a window is active while it has the keyboard focus,
// or when it was the last one clicked. A window becomes active when it is shown, when it gains the
// focus, and when a button is pressed on it (the press then takes the focus for it and is delivered
// as well); it becomes inactive when the focus goes to another window. Becoming active hands the
// dispatcher a pointer move at the current pointer position; becoming inactive releases every
// capture. Pointer buttons and moves of an inactive window are dropped; keys arrive only with the
// focus; the wheel reaches the window under the pointer whether active or not.
//
// Input records (InputType, InputRecord in toolkit/element/Events.h), made on the GUI thread:
// buttons 5/6 (left), 9/10 (middle), 11/12 (right) and moves 7 in client coordinates with the
// modifier word (1 Control, 2 Shift, 4 left, 8 middle, 0x10 right), the time and whether the point
// lies inside the window; keys as virtual-key codes, 14 down and 13 up; what a key typed as 16, one
// record per UTF-16 unit (a character beyond the 16-bit range as its two surrogates); the wheel as
// key-down records 14 of the pseudo-keys 513 (away from the user) and 514 (toward), one per tenth of
// a notch (a notch is 120; remainders are kept for the next turn).
//
// Threading: any thread, unless a slot says otherwise. Native work (create, move, shape, show,
// minimise, stack, cursors, pointer) runs on the GUI thread: a window thread asks for it and waits,
// and that wait ends early when the window is being destroyed; the GUI thread, waiting for a window
// thread (WaitForThread, destruction), keeps running the calls posted to it meanwhile, so the two
// never wait for each other. Key hooks are called with the window's key-hook lock held. The window
// holds none of its own locks while it waits for the GUI thread.
//
// Ownership: counted (slots 1 and 2); a new window has one reference for its creator. Key hooks and
// the elements named in arguments are not counted; GetScratchSurface hands out a surface the window
// keeps; ElementFromPoint answers a counted element.
//
// Answers (slots after the three IQorObject slots; QueryInterface answers -15 for every ID):
//   3  DispatchKey(key, pressed, modifiers)  the window's key hooks in order of registration until
//      one consumes the key, else the window list's global hooks; 0
//   4  SetKeyHook(hook, add)     0; kErrAlreadyExists (-6) for a second registration, kErrNotFound
//      (-5) to unregister a hook that is not registered, kErrInvalidParameter for no hook
//   5  SetTitle(text)            the native window's title (UTF-16); kept until it exists
//   6  GetFrameRate()            frames per second over the last passes: (n - 1) x 1000 / (newest -
//      oldest) of the last n (at most 24) pass end times; 0 with fewer than two or no time between
//   7  SetDestroyOnClose(on)     a close of the root element that the native window asked for (or
//      any close event at once of the root) also destroys the native window at once
//   8  GetHandle()               the native window's id, 0 while there is none
//   9  SetDesiredFrameRate(n)    stores n when n > 0; answers the rate in force (60 at first)
//   10 GetCursorPos(out, element)   the pointer in window coordinates minus the element's window
//      position; false without a native window or for an element that is not a toolkit element
//   11 SetCursorPos(point, element) the reverse of 10: puts the pointer there; false as 10
//   12 ShowCursor(show)          the cursor's display count after counting (shown from 0 up)
//   13 GetModalElement()         the top of the modal stack, not counted; null when it is empty
//   14 GetModifierKeys()         16 while Shift is held, plus 32 while Control is held
//   15 GetScratchSurface(width, height, key)  the calling thread's surface of that key, at least
//      that large (it only grows), its clip and origin reset; null without the surface library
//   16 SetCursor(kind, owner)    CursorKind 1-10; kind 0 without owner: the owners' top kind (or
//      the arrow); with an owner the kind is kept for it on the cursor stack; false for kind 0 with
//      an owner and for an unknown kind
//   17 ReleaseCursor(owner)      drops the owner's entry; when it was on top the next one's kind (or
//      the arrow) shows; false when the owner has none
//   18 ElementFromPoint(point, relative to, include disabled, out local point, hit mask, out hit
//      code, stop at disabled, flag filter)  the topmost element that takes the point, counted; null
//      when none does (or while no input dispatcher serves the window)
//   19 BroadcastNotification(element, code, data)  Notify(code, data) to the element (the root
//      when none is given) and all its descendants, depth first, parents before children; answers
//      how many were told
//   20 PostCall(call, argument, start, duration)  runs call->RunPosted(argument) on the window's
//      thread at the first pass at or after start (ms of the millisecond clock; 0 or a past time: the
//      next pass); 1 when queued, -1 for no call. The call is counted while it waits
//   21 WaitForThread()           from another thread: waits until the window's thread has ended;
//      true
//   22 ClientToScreen(point)     window coordinates to the screen, in place
//   23 KeepOnScreen(rect)        moves the screen rectangle by the smallest offset that puts it
//      wholly on the monitors as last enumerated (unchanged when it is already)
//   24 SetProperty(name, value, type, global)  stores under the lower-cased name (the value types of
//      toolkit/element/Events.h PropertyType); global: in the window list's table instead; false for
//      an empty name or when memory ran out
//   25 GetProperty(name, out type, addRef)  the window's value, else the global table's; null when
//      neither has the name (type untouched); with addRef an object of type 4, 5 or 6 is counted
//   26 Destroy(free)             what the last Release runs (not for callers)
//   27 EnumerateMonitors(out)    empties the array and fills it with the monitors (MonitorRecord);
//      answers their number
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TArray.h"
#include "toolkit/IGlobalKeyHook.h"
#include "toolkit/IRegion.h"

class IElement;
class ISurface;

// {645B898B-BBC8-437D-8E2A-4071C33010E1}
inline constexpr Guid IID_Window = {0x645B898B, 0xBBC8, 0x437D, {0x8E, 0x2A, 0x40, 0x71, 0xC3, 0x30, 0x10, 0xE1}};

// A window's key hook has the global hook's shape: slot 3 takes (key, pressed, modifiers, window).
using IWindowKeyHook = IGlobalKeyHook;

// What PostCall runs on the window's thread: slot 3.
class IPostedCall : public IQorObject {
 public:
  virtual void RunPosted(intptr_t argument) = 0;

 protected:
  ~IPostedCall() = default;
};

// One monitor as the window enumerated it.
struct MonitorRecord {
  TRect rect;            // screen pixels, right and bottom exclusive
  uint8_t bitsPerPixel;  // of the monitor's pixels as stored
  uint8_t redBits;       // the bits each channel keeps; 0 when not measured
  uint8_t greenBits;
  uint8_t blueBits;
  uintptr_t handle;  // names the monitor across enumerations; 0 when one monitor stands for the screen
};

class IWindow : public IQorObject {
 public:
  virtual int32_t DispatchKey(int32_t key, bool pressed, int32_t modifiers) = 0;
  virtual int SetKeyHook(IWindowKeyHook* hook, bool add) = 0;
  virtual void SetTitle(const unsigned short* text) = 0;
  virtual double GetFrameRate() = 0;
  virtual void SetDestroyOnClose(bool on) = 0;
  virtual uintptr_t GetHandle() = 0;
  virtual int32_t SetDesiredFrameRate(int32_t framesPerSecond) = 0;
  virtual bool GetCursorPos(TPoint* out, IElement* element) = 0;
  virtual bool SetCursorPos(const TPoint* point, IElement* element) = 0;
  virtual int32_t ShowCursor(bool show) = 0;
  virtual IElement* GetModalElement() = 0;
  virtual int32_t GetModifierKeys() = 0;
  virtual ISurface* GetScratchSurface(int32_t width, int32_t height, intptr_t key) = 0;
  virtual bool SetCursor(int32_t kind, IElement* owner) = 0;
  virtual bool ReleaseCursor(IElement* owner) = 0;
  virtual IElement* ElementFromPoint(const TPoint* point, IElement* relativeTo, bool includeDisabled,
                                     TPoint* localPoint, uint32_t hitMask, uint32_t* hitCode, bool stopAtDisabled,
                                     uint32_t flagFilter) = 0;
  virtual int32_t BroadcastNotification(IElement* element, int32_t code, intptr_t data) = 0;
  virtual int32_t PostCall(IPostedCall* call, intptr_t argument, uint32_t start, int32_t duration) = 0;
  virtual bool WaitForThread() = 0;
  virtual void ClientToScreen(TPoint* point) = 0;
  virtual void KeepOnScreen(TRect* rect) = 0;
  virtual bool SetProperty(const char* name, void* value, int32_t type, bool global) = 0;
  virtual void* GetProperty(const char* name, int32_t* type, bool addRef) = 0;

 protected:
  virtual void Destroy(bool free) = 0;

 public:
  virtual int32_t EnumerateMonitors(TArray<MonitorRecord>* out) = 0;

 protected:
  ~IWindow() = default;
};

// InputSink: what a window hands its input to: the input dispatcher that finds the element each
// record goes to and keeps hover, capture, focus and the modal stack (the window's input part). The
// window forwards its slots that the dispatcher answers; without a sink, input records are dropped
// and those slots answer false, null or 0.
//
// Threading: Input and the capture operations the native side asks for run on the GUI thread;
// CaptureControl, HoldsInput, ModalElement and ElementFromPoint may be called from any thread.
#pragma once

#include <cstdint>

#include "toolkit/element/Events.h"

class IElement;

class InputSink {
 public:
  virtual void Input(int32_t type, const InputRecord& record) = 0;
  virtual bool CaptureControl(IElement* element, int32_t operation, const void* data) = 0;
  virtual bool HoldsInput(IElement* element, bool focus) = 0;
  virtual IElement* ModalElement() = 0;
  // As IWindow::ElementFromPoint.
  virtual IElement* ElementFromPoint(const TPoint* point, IElement* relativeTo, bool includeDisabled,
                                     TPoint* localPoint, uint32_t hitMask, uint32_t* hitCode, bool stopAtDisabled,
                                     uint32_t flagFilter) = 0;

 protected:
  ~InputSink() = default;
};

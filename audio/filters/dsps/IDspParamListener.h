// IDspParamListener: what a native part of the program (an equalizer window,
// say) registers with a DSP control object to hear that its values changed.
// The control calls it after every change (SetNumBands, SetBands,
// SetBandGain, Reset on the equalizer's control; each set on the pitch,
// amplification and balance control), then reads what it needs through the
// control's own operations.
//
// Threading: called on the thread that made the change, after the control has
// left its own locks, so a listener may call back into the control. Once
// SetListener(listener, false) has returned (on any thread but the one
// delivering to that listener), no further call reaches it.
//
// Ownership: the control does not count listeners; a listener unregisters
// before it goes.
#pragma once

class IDspParamListener {
 public:
  virtual void OnParamsChanged() = 0;  // 0

 protected:
  ~IDspParamListener() = default;
};

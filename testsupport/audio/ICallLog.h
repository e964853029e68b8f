// ICallLog: where the scripted test modules record their calls ("name.Call(args)"
// or "name.Call(args)=rc" when the call answers a code). The test owns the
// log (audiotest::CallLog); Record may be called from any thread.
#pragma once

class ICallLog {
 public:
  virtual void Record(const char* entry) = 0;

 protected:
  ~ICallLog() = default;
};

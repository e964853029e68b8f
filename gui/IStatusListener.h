// IStatusListener: the status hub of the user interface, where the status lines of the whole player
// meet (the player's events, the media chain's warnings, the visual host's crash reports) and from
// where every status display receives them. The GUI object serves it: ask the application class's
// object (gui/IQuarnGui.h) for IID_StatusListener.
//
// Threading: any thread may post; every operation holds the hub's lock while it runs, and listeners
// are called under it (a listener must not call back into the hub from another thread and wait).
//
// Ownership: listeners are not counted; texts are copied into the record each listener gets.
//
// Answers: 0; SetListener's removal -9 for a listener that is not listed (also null).
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"

// {3D234CE3-1BE7-4C82-A6F1-123BD7D7A419}
inline constexpr Guid IID_StatusListener = {
    0x3D234CE3, 0x1BE7, 0x4C82, {0xA6, 0xF1, 0x12, 0x3B, 0xD7, 0xD7, 0xA4, 0x19}};

enum StatusRecordType : uint32_t {
  kStatusText = 1,        // a text line
  kStatusNamedValue = 2,  // a named value ("Volume", "Seek") with its text and fraction
};

// The kind of a text line.
enum StatusKind : int32_t {
  kStatusLine = 0,    // a status line, remembered as the last message
  kStatusNotice = 1,  // a passing notice
  kStatusWarning = 2,
  kStatusError = 3,
};

struct StatusRecord {
  uint32_t type = kStatusText;        // StatusRecordType
  uint32_t kind = kStatusLine;        // StatusKind for a text; 1 for a named value
  TString<unsigned short> text;       // the line, or the value's name
  TString<unsigned short> valueText;  // a named value as text
  double value = 0.0;                 // a named value as a fraction, 0 to 1
};

// What a status display registers: called with each record and the hub's creation flag.
class IStatusRecordListener {
 public:
  virtual void OnStatus(const StatusRecord& record, int32_t creationFlag) = 0;

 protected:
  ~IStatusRecordListener() = default;
};

class IStatusListener : public IQorObject {
 public:
  // 3: add appends it (and, for the GUI object's own hub, sends it the last message); remove -9
  // when it is not listed.
  virtual int SetListener(IStatusRecordListener* listener, bool add) = 0;
  virtual int Post(const StatusRecord& record) = 0;  // 4: to every listener, newest first
  // 5: a text record of that kind, the text in the current language ("lang://module/key" texts are
  // looked up), posted.
  virtual int ShowText(const unsigned short* text, int32_t kind) = 0;
  virtual int SendLast(IStatusRecordListener* listener) = 0;  // 6: the last message to one listener

 protected:
  ~IStatusListener() = default;
};

// The audio module contract: every reader, tag filter, decoder, DSP filter and
// endpoint, and everything a chain asks of them.
//
// Threading: pins are called from the thread that pulls (an endpoint's
// playback thread) and, while a chain is built or its state changes, from the
// thread that drives the chain (the player thread). Each module guards its own
// state with its own lock. Module counts change atomically, so a module may be
// counted on any thread. A module calls the chain's sink (ICallbackSink) from
// its own threads; the chain only queues the notification, and listeners run
// on the chain's event thread.
//
// Ownership: pins are not counted and live as long as their module; GetModule
// answers the module uncounted. SetChain hands the module its chain uncounted.
// A module created by class ID is counted once for its creator; the chain
// counts every module it holds. Formats listed by GetFormats are counted for
// the caller, who releases them. Callback sinks are not counted by a source
// (it may count one for the length of a delivery).
//
// Lifetime of sinks: once UnregisterCallback (or RemoveTimedEvent) has
// returned, no further call of the source reaches the sink, neither Notify nor
// AddRef nor Release: a delivery in progress to that sink on another thread
// is waited for. Called from inside the sink's own Notify (on the delivering
// thread) it does not wait; the call in progress is the last. So a listener
// may be destroyed as soon as it is unregistered, and an unregistering
// thread must not hold a lock that the sink's Notify takes.
//
// Answers: 0 (or a positive value where stated) for success, a negative code
// for failure. Pins and formats have no QueryInterface.
#pragma once

#include <cstdint>

#include "audio/system/contract/AudioPacket.h"
#include "audio/system/contract/IModuleSettings.h"
#include "audio/system/contract/MediaSystemErrorList.h"
#include "framework/IQorObject.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"

// {E9779F92-5976-4DBA-84E8-4A78DAB08C9D}
inline constexpr Guid IID_AudioModule = {0xE9779F92, 0x5976, 0x4DBA, {0x84, 0xE8, 0x4A, 0x78, 0xDA, 0xB0, 0x8C, 0x9D}};
// {53AC8900-4504-4943-8F79-18FDBD05CB5C}
inline constexpr Guid IID_StreamReader = {0x53AC8900, 0x4504, 0x4943, {0x8F, 0x79, 0x18, 0xFD, 0xBD, 0x05, 0xCB, 0x5C}};
// {009ECF12-6EA3-479A-833D-D3AC3CBD2762}
inline constexpr Guid IID_CallbackSource = {0x009ECF12, 0x6EA3, 0x479A, {0x83, 0x3D, 0xD3, 0xAC, 0x3C, 0xBD, 0x27, 0x62}};
// {56063664-DFE2-4A78-A449-467DFEFBDFC5}
inline constexpr Guid IID_TimedEvents = {0x56063664, 0xDFE2, 0x4A78, {0xA4, 0x49, 0x46, 0x7D, 0xFE, 0xFB, 0xDF, 0xC5}};
// {7658A9F6-C3DE-45F4-9AB7-A5EC110139E3}
inline constexpr Guid IID_VolumeControl = {0x7658A9F6, 0xC3DE, 0x45F4, {0x9A, 0xB7, 0xA5, 0xEC, 0x11, 0x01, 0x39, 0xE3}};
// {54F6EAFB-7103-437A-90D1-1300F840B240}
inline constexpr Guid IID_FileTypes = {0x54F6EAFB, 0x7103, 0x437A, {0x90, 0xD1, 0x13, 0x00, 0xF8, 0x40, 0xB2, 0x40}};

// Categories modules are registered under.
// {343BE74A-40DD-4AD3-8EB4-20BF53E3EBF6}
inline constexpr Guid CATID_AudioDecoders = {0x343BE74A, 0x40DD, 0x4AD3, {0x8E, 0xB4, 0x20, 0xBF, 0x53, 0xE3, 0xEB, 0xF6}};
// {01990F1A-9578-464E-991B-3C3E6E6D71FE}
inline constexpr Guid CATID_StreamReaders = {0x01990F1A, 0x9578, 0x464E, {0x99, 0x1B, 0x3C, 0x3E, 0x6E, 0x6D, 0x71, 0xFE}};
// {A1A10FE3-8C35-4F8A-A1B5-FF8C7FC2AC65} endpoints offered to the user
inline constexpr Guid CATID_OutputDevices = {0xA1A10FE3, 0x8C35, 0x4F8A, {0xA1, 0xB5, 0xFF, 0x8C, 0x7F, 0xC2, 0xAC, 0x65}};
// {F7C5C697-E083-4680-9A59-0C4D0144BCAE}
inline constexpr Guid CATID_DspFilters = {0xF7C5C697, 0xE083, 0x4680, {0x9A, 0x59, 0x0C, 0x4D, 0x01, 0x44, 0xBC, 0xAE}};
// {00DDE748-2A83-4217-A718-30A00231509A}
inline constexpr Guid CATID_TagFilters = {0x00DDE748, 0x2A83, 0x4217, {0xA7, 0x18, 0x30, 0xA0, 0x02, 0x31, 0x50, 0x9A}};
// {4A37FD9E-5A29-45AA-931D-5D341383D5B8} endpoints that write files
inline constexpr Guid CATID_AudioWriters = {0x4A37FD9E, 0x5A29, 0x45AA, {0x93, 0x1D, 0x5D, 0x34, 0x13, 0x83, 0xD5, 0xB8}};
// {D13270EF-2FAA-4A01-9EE6-5391F9B641C2} DSP filters that carry a script control object
inline constexpr Guid CATID_DspControls = {0xD13270EF, 0x2FAA, 0x4A01, {0x9E, 0xE6, 0x53, 0x91, 0xF9, 0xB6, 0x41, 0xC2}};

// Module states, as passed to StateChange and kept by chains.
enum ModuleState : int32_t {
  kStateStopped = 1,
  kStatePaused = 2,
  kStatePrebuffering = 3,
  kStateFormatDetection = 4,
  kStatePlaying = 5,
};

// Notification codes (ICallbackSink::Notify).
enum NotifyCode : int32_t {
  kNotifyEnded = 1,           // playback of the stream ended, after it was played out
  kNotifyStreamIdChanged = 2,
  kNotifyReadFailed = 3,      // value: the error code; playback stopped
  kNotifyFormatRefused = 4,   // the device cannot take the new format; playback stopped
  kNotifyFormatChanged = 5,
  kNotifyLastWritten = 6,     // the device is playing out
  kNotifyTimedEvent = 7,      // context identifies the event
  kNotifyFlushed = 8,
  kNotifyInstanceIdChanged = 9,
  kNotifyRepeated = 10,
  kNotifyFirstAudio = 11,
};

class IAudioModule;
class IAudioChain;
class IAudioOutputPin;

// Counted formats in a list (GetFormats); the caller releases each.
using AudioFormatList = TArray<AudioFormat*>;

// Input pin (plain table).
class IAudioInputPin {
 public:
  virtual int GetName(TString<unsigned short>* out) = 0;  // 0: "input"
  // 1: each score 0..100, 0 and 0 when it cannot take what upstream offers.
  virtual int CanHandle(IAudioOutputPin* upstream, uint32_t* score1, uint32_t* score2) = 0;
  // 2: connects, chooses the format (upstream->SetFormat) and remembers it;
  // null disconnects.
  virtual int Connect(IAudioOutputPin* upstream) = 0;
  virtual int GetModule(IAudioModule** out) = 0;  // 3: uncounted

 protected:
  ~IAudioInputPin() = default;
};

// Output pin (plain table).
class IAudioOutputPin {
 public:
  virtual int GetName(TString<unsigned short>* out) = 0;  // 0: "output"
  // 1: the next packet into the holder, or the module's code at the end of
  // data ("no more packets", the source's read error, ...).
  virtual int GetPacket(AudioPacket** holder) = 0;
  virtual int GetFormats(AudioFormatList* list) = 0;  // 2: appends counted formats
  virtual int SetFormat(AudioFormat* format) = 0;     // 3: the format downstream chose
  virtual int Connect(IAudioInputPin* downstream) = 0;  // 4: null disconnects
  virtual int GetModule(IAudioModule** out) = 0;      // 5: uncounted

 protected:
  ~IAudioOutputPin() = default;
};

class IAudioModule : public IQorObject {
 public:
  virtual int GetInputCount() = 0;   // 3: a reader 0, every other module 1
  virtual int GetOutputCount() = 0;  // 4: an endpoint 0, every other module 1
  virtual int GetInputByName(IAudioInputPin** out, const unsigned short* name) = 0;    // 5: -5 no such pin
  virtual int GetInput(IAudioInputPin** out, int index) = 0;                           // 6: -5, out unchanged
  virtual int GetOutputByName(IAudioOutputPin** out, const unsigned short* name) = 0;  // 7: -5
  virtual int GetOutput(IAudioOutputPin** out, int index) = 0;                         // 8: -5, out unchanged
  virtual int SetChain(IAudioChain* chain) = 0;  // 9: kept uncounted; null detaches
  virtual int StateChange(int32_t state) = 0;    // 10: to a ModuleState
  // 11: mode 1 a quick estimate, else a thorough pass; "MediaSystem" 5 in states 1 and 4.
  virtual int Scan(int32_t mode) = 0;
  // 12: time in seconds; mode passed on unchanged (callers pass 1); flush asks an
  // endpoint to discard what it buffered.
  virtual int Seek(double time, int32_t mode, bool flush) = 0;
  virtual int Flush() = 0;  // 13

 protected:
  ~IAudioModule() = default;
};

// Stream readers, and tag filters that pass a byte stream on. Sizes and
// positions are 64-bit.
class IStreamReader : public IAudioModule {
 public:
  virtual int CanRead(const unsigned short* url, uint32_t* score1, uint32_t* score2) = 0;  // 14: 0..100 each
  virtual int GetScanCost(const unsigned short* url) = 0;  // 15: a cost >= 0, or a code
  virtual int Open(const unsigned short* url) = 0;         // 16
  virtual int Close() = 0;                                 // 17
  virtual int GetLength(int64_t* length, int64_t* length2) = 0;  // 18: length2 as the reader defines it
  virtual int ReadAt(int64_t offset, void* buffer, uint32_t length, uint32_t* read) = 0;  // 19
  virtual bool IsSeekable() = 0;                  // 20
  virtual int GetPosition(int64_t* position) = 0;  // 21
  virtual int SeekTo(int64_t position) = 0;        // 22

 protected:
  ~IStreamReader() = default;
};

// The listener face. Notify runs on the chain's event thread for listeners of
// a chain, and on a module's own thread for the chain's sink.
class ICallbackSink : public IQorObject {
 public:
  // 3: source is the chain the event concerns; context as registered
  // (pointer-sized); value as the code says.
  virtual int Notify(IAudioChain* source, int32_t code, intptr_t context, int32_t value) = 0;

 protected:
  ~ICallbackSink() = default;
};

class ICallbackSource : public IQorObject {
 public:
  virtual int RegisterCallback(ICallbackSink* sink, intptr_t context) = 0;    // 3: -6 the pair is registered
  // 4: -5 absent. After it returns no call of the source reaches the sink
  // (see "Lifetime of sinks" above).
  virtual int UnregisterCallback(ICallbackSink* sink, intptr_t context) = 0;

 protected:
  ~ICallbackSource() = default;
};

// A notification (code 7, the event's context) when playback of an instance
// reaches a time in seconds of stream time; a negative time counts back from
// the stream's "totaltime". Delivered once; events still pending at the end of
// the stream are delivered then. Endpoints match events by sink and context.
class ITimedEvents : public IQorObject {
 public:
  virtual int AddTimedEvent(ICallbackSink* sink, uint32_t instanceId, double time, intptr_t context) = 0;  // 3: -6
  // 4: -5 absent (also when the event is being delivered). After it returns
  // the event's sink hears nothing more of it (see "Lifetime of sinks").
  virtual int RemoveTimedEvent(ICallbackSink* sink, uint32_t instanceId, double time, intptr_t context) = 0;

 protected:
  ~ITimedEvents() = default;
};

// Volume of endpoints; any value outside its range answers -9.
class IVolumeControl : public IQorObject {
 public:
  virtual int SetVolume(double volume) = 0;                          // 3: 0..1
  virtual int GetVolume(double* volume) = 0;                         // 4
  virtual int SetBalance(double balance) = 0;                        // 5: -1..1
  virtual int GetBalance(double* balance) = 0;                       // 6
  virtual int Fade(double from, double to, double seconds) = 0;      // 7: 0..1, 0..1, 0 < seconds <= 60

 protected:
  ~IVolumeControl() = default;
};

// A file pattern ("*.wav") or MIME type with its description.
struct FileTypeEntry {
  TString<unsigned short> pattern;
  TString<unsigned short> description;
};
using FileTypeList = TArray<FileTypeEntry>;

// Decoders and writers. Patterns: "*" any run, "?" one character, matched
// against whole URLs without regard to case.
class IFileTypes : public IQorObject {
 public:
  virtual int GetFileTypes(FileTypeList* list) = 0;  // 3: appends
  virtual int GetMimeTypes(FileTypeList* list) = 0;  // 4: appends

 protected:
  ~IFileTypes() = default;
};

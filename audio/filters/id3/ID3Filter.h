// ID3Filter: the tag filter of zb2_audio_id3.so. Offered a reader's byte
// stream while a chain is built, it reads a version 1 tag from the stream's
// last 128 bytes and a version 2 tag from its start, scores 100/100 when it
// found either, and then passes the stream on without them: its IStreamReader
// face shifts offsets and lengths past the version 2 tag and hides the
// version 1 tag at the end, and its output pin cuts packets at the version 1
// tag. The tags' values are its playback-only properties.
//
// Threading: CanHandle runs on the thread that builds the chain and parses
// without the module lock, then stores the values under it; the lock
// (m_core.lock) also guards the packet position shared by GetPacket (the
// playback thread) and SeekTo (a seeking thread), and the property reads.
// The other forwards take no lock of their own.
//
// Ownership: the pins and the chain are not counted; the upstream reader is
// the upstream pin's module, uncounted. Packets are the caller's holder's.
#pragma once

#include "audio/filters/id3/IID3Filter.h"
#include "audio/filters/id3/Id3Tags.h"
#include "audio/system/modulebase/AudioModuleBase.h"

class ID3Filter final : public AudioModule<ID3Filter, IStreamReader, TableSettings<ID3Filter>> {
 public:
  static constexpr Face kFaces[] = {
      Face::Of<IStreamReader>(IID_ID3Filter),        Face::Of<IAudioModule>(IID_AudioModule),
      Face::Of<IStreamReader>(IID_StreamReader),     Face::Of<IModuleSettings>(IID_ModuleProperties),
      Face::Of<IModuleSettings>(IID_ModuleSettings),
  };
  static const PropertyTable<ID3Filter> kProperties;

  ID3Filter();

  // IAudioModule: leaving the stopped state puts the upstream reader behind
  // the version 2 tag.
  int StateChange(int32_t state) override;

  // IStreamReader: the filter is no reader of its own; the stream operations
  // forward to the upstream reader, shifted past the tags.
  int CanRead(const unsigned short*, uint32_t*, uint32_t*) override { return kErrUnimplemented; }
  int GetScanCost(const unsigned short*) override { return kErrUnimplemented; }
  int Open(const unsigned short*) override { return kErrUnimplemented; }
  int Close() override { return kErrUnimplemented; }
  int GetLength(int64_t* length, int64_t* length2) override;
  int ReadAt(int64_t offset, void* buffer, uint32_t length, uint32_t* read) override;
  bool IsSeekable() override;
  int GetPosition(int64_t* position) override;
  int SeekTo(int64_t position) override;

  // Tag properties list only while they have a value.
  int EnumProperties(PropertyList* list) override;
  // The tag rows apply their own rule in their getters (an absent value is
  // kErrNotFound in any state), so the table's check before them is off.
  int PlaybackPropertyError() const { return kOk; }

 protected:
  int InputCanHandle(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2) override;
  int InputConnect(IAudioOutputPin* upstream) override;
  int OutputGetPacket(AudioPacket** holder) override;
  int OutputGetFormats(AudioFormatList* list) override;
  int OutputSetFormat(AudioFormat* format) override;
  int OutputConnect(IAudioInputPin* downstream) override;

 private:
  // What CanHandle found.
  struct Found {
    bool v1 = false;
    int64_t v1Offset = 0;
    bool v2 = false;
    int64_t v2Length = 0;
    Id3TagValues values;
  };
  IStreamReader* Upstream() const;
  int ReadVersion1(IStreamReader* reader, Found* found);
  int ReadVersion2(IAudioOutputPin* upstream, IStreamReader* reader, Found* found, bool* present);
  int64_t Shift() const { return m_v2Present ? m_v2Length : 0; }

  template <WideText Id3TagValues::*Field>
  static int TagText(ID3Filter& filter, PropertyValue& value);
  template <int32_t Id3TagValues::*Field>
  static int TagNumber(ID3Filter& filter, PropertyValue& value);
  static int TagYear(ID3Filter& filter, PropertyValue& value);
  int TagState(bool present) const;
  bool HasValue(const PropertyRow<ID3Filter>& row);

  static const PropertyRow<ID3Filter> kRows[];

  IAudioOutputPin* m_upstream = nullptr;
  IAudioInputPin* m_downstream = nullptr;
  bool m_v1Present = false;
  int64_t m_v1Offset = 0;
  bool m_v2Present = false;
  int64_t m_v2Length = 0;
  int64_t m_packetPosition = 0;
  Id3TagValues m_values;
};

// A new filter with count 0; null when memory ran out.
IAudioModule* CreateID3Filter();

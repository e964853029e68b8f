/*
 * Pulls a packet from the upstream pin, hands it on as it came and appends its bytes to a file
 * while the chain runs. A changed instance id closes the old file under the module lock; the next
 * file is then named and opened with the lock released, and installed under it again only if that
 * instance is still current. One packet can so pass through several locked stretches, and what one
 * of them found has to be tested anew in the next. Stream calls bypass the packet path and go
 * straight to the reader upstream.
 */
#include "audio/outputs/diskwriter/DiskWriterOutput.h"

#include <memory>
#include <new>

namespace {

const ModuleInfo kInfo = {u"DiskWriterOutput", u"DiskWriter Audio Output", u"Copyright (c) 2002 Team Zimbrel", 1.0};

// Null is tested here because OutputGetPacket hands in a packet's format unchecked.
bool IsByteStream(const AudioFormat* f) { return f && f->type == FORMAT_ByteStream; }

}  // namespace

const PropertyRow<DiskWriterOutput> DiskWriterOutput::kRows[] = {
    ZB_MODULE_INFO_ROWS(DiskWriterOutput, kModuleInfoHelp),
    ZB_WRITER_SETTING_ROWS(DiskWriterOutput),
};
const PropertyTable<DiskWriterOutput> DiskWriterOutput::kProperties{kRows};

DiskWriterOutput::DiskWriterOutput() : AudioModule(kInfo, kHasInput | kHasOutput) {}

IAudioModule* CreateDiskWriter() { return new (std::nothrow) DiskWriterOutput(); }

int DiskWriterOutput::LoadSettings(IPrefs* prefs) {
  LockGuard guard(m_core.lock);
  return m_settings.Load(prefs);
}

int DiskWriterOutput::SaveSettings(IPrefs* prefs) {
  LockGuard guard(m_core.lock);
  return m_settings.Save(prefs);
}

void DiskWriterOutput::CloseFile() {
  m_file.Close();
  m_path.clear();
}

std::string DiskWriterOutput::CurrentPath() {
  LockGuard guard(m_core.lock);
  return m_path;
}

int DiskWriterOutput::StateChange(int32_t state) {
  LockGuard guard(m_core.lock);
  // The old state is still needed here, so it is replaced only afterwards: just the step into
  // stopped closes the file. Clearing m_haveInstance makes the next packet start a new file even
  // when it carries the same instance id as before.
  if (state == kStateStopped && m_core.state != kStateStopped && m_haveInstance) {
    CloseFile();
    m_haveInstance = false;
  }
  m_core.state = state;
  return kOk;
}

int DiskWriterOutput::InputCanHandle(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2) {
  return ScoreUpstreamFormats(upstream, &IsByteStream, s1, s2);
}

int DiskWriterOutput::InputConnect(IAudioOutputPin* upstream) {
  LockGuard guard(m_core.lock);
  m_upstream = upstream;
  m_haveInstance = false;  // the next packet starts a new file
  return kOk;
}

int DiskWriterOutput::OutputGetPacket(AudioPacket** holder) {
  IAudioOutputPin* upstream = m_upstream;
  if (!upstream) return kErrNotInitialized;
  int rc = upstream->GetPacket(holder);
  if (rc < 0) return rc;
  AudioPacket* packet = *holder;
  if (!packet) return rc;
  if (!IsByteStream(packet->format)) return MediaSystemError(kMsIncompatibleFormat);
  const int32_t state = m_core.state;
  // In these two states packets pass without being written, and their instance id is not recorded,
  // so the first packet that arrives in another state still starts the file.
  if (state == kStateFormatDetection || state == kStateStopped) return rc;
  const uint32_t instance = packet->instanceId;
  std::unique_ptr<WriterSettings> settings;  // a copy, when a file is to be started
  {
    LockGuard guard(m_core.lock);
    if (!m_haveInstance || instance != m_instance) {
      CloseFile();
      // The instance is recorded before its file exists. If the copy of the settings or the
      // opening fails, later packets with this id find it already recorded and do not try again;
      // the item then passes unsaved.
      m_haveInstance = true;
      m_instance = instance;
      settings.reset(new (std::nothrow) WriterSettings(m_settings));
    }
  }
  if (settings) {
    // Named without the module's lock: naming asks the chain's owner and reader.
    platform::NativeFile file;
    std::string path;
    if (OpenOutputFile(m_core.chain, *settings, nullptr, &file, &path)) {
      LockGuard guard(m_core.lock);
      // StateChange or InputConnect may have cleared m_haveInstance, or another instance may have
      // begun, while the lock was released, so all this is tested again before the file is taken
      // over.
      if (m_haveInstance && m_instance == instance && !m_file.IsOpen()) {
        m_file = std::move(file);
        m_path = path;
      } else {
        file.Close();  // the chain stopped meanwhile: nothing of it is kept
        platform::DeletePath(path.c_str());
      }
    }
  }
  std::string failed;  // the file whose write failed, for the console log once the lock is left
  {
    LockGuard guard(m_core.lock);
    size_t written = 0;
    // A failed write is not the audio's concern, which flows on; the file is written no further.
    if (m_file.IsOpen() && packet->dataSize > 0 &&
        (!m_file.Write(packet->data, packet->dataSize, &written) || written != packet->dataSize)) {
      // The path is copied first, since CloseFile clears it. m_haveInstance stays set, so the rest
      // of this item is not started again in a second file.
      failed = m_path;
      CloseFile();
    }
  }
  if (!failed.empty()) ReportWriteFailure(failed);
  return rc;
}

int DiskWriterOutput::OutputGetFormats(AudioFormatList* list) {
  return FilterUpstreamFormats(m_upstream, &IsByteStream, list);
}

int DiskWriterOutput::OutputSetFormat(AudioFormat* format) {
  return m_upstream ? m_upstream->SetFormat(format) : kErrNotInitialized;
}

int DiskWriterOutput::OutputConnect(IAudioInputPin* downstream) {
  LockGuard guard(m_core.lock);
  m_downstream = downstream;
  return kOk;
}

// The reader's stream operations --------------------------------------------------

IStreamReader* DiskWriterOutput::Upstream() const {
  IAudioModule* module = nullptr;
  // A missing pin, a failed call and a null module all end as null, which the operations below
  // answer with kErrUnimplemented, or with false in IsSeekable.
  if (!m_upstream || m_upstream->GetModule(&module) < 0 || !module) return nullptr;
  return ModuleFace<IStreamReader>(module, IID_StreamReader);
}

int DiskWriterOutput::GetLength(int64_t* length, int64_t* length2) {
  IStreamReader* reader = Upstream();
  return reader ? reader->GetLength(length, length2) : kErrUnimplemented;
}

int DiskWriterOutput::ReadAt(int64_t offset, void* buffer, uint32_t length, uint32_t* read) {
  IStreamReader* reader = Upstream();
  return reader ? reader->ReadAt(offset, buffer, length, read) : kErrUnimplemented;
}

bool DiskWriterOutput::IsSeekable() {
  IStreamReader* reader = Upstream();
  return reader && reader->IsSeekable();
}

int DiskWriterOutput::GetPosition(int64_t* position) {
  IStreamReader* reader = Upstream();
  return reader ? reader->GetPosition(position) : kErrUnimplemented;
}

int DiskWriterOutput::SeekTo(int64_t position) {
  IStreamReader* reader = Upstream();
  return reader ? reader->SeekTo(position) : kErrUnimplemented;
}

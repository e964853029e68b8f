/*
 * Serves XML includes from one counted archive: ReadInclude passes on the buffer the archive
 * filled, uncopied, and FreeInclude returns it through whichever archive is held by then.
 */
#include "ioworks/archives/ArchiveIncludeSource.h"

#include "framework/foundation/BasicErrors.h"

ArchiveIncludeSource::~ArchiveIncludeSource() {
  if (m_archive) m_archive->Release();
}

void ArchiveIncludeSource::SetArchive(IArchiveSource* archive) {
  if (archive == m_archive) return;
  // Counted before the old archive is released, in case that release drops the last other
  // reference to the new one.
  if (archive) archive->AddRef();
  if (m_archive) m_archive->Release();
  m_archive = archive;
}

int ArchiveIncludeSource::ReadInclude(const unsigned short* name, void** buffer, int64_t* size) {
  if (!name || !buffer || !size) return kErrInvalidParameter;
  *buffer = nullptr;
  *size = 0;
  // The outputs are already cleared, so failures from here on leave null and 0.
  if (!m_archive) return kErrNotInitialized;
  TString<char> entry;
  entry.AssignW(name);  // entry names are 8-bit (UTF-8) in every archive kind
  void* bytes = nullptr;
  uint64_t count = m_archive->ReadEntry(entry.Chars(), &bytes);
  // A count above INT64_MAX would turn negative in the signed size.
  if (count == 0 || count > static_cast<uint64_t>(INT64_MAX)) {
    m_archive->FreeBuffer(bytes);  // null is ignored
    return kErrNotFound;
  }
  *buffer = bytes;
  *size = static_cast<int64_t>(count);
  return kOk;
}

void ArchiveIncludeSource::FreeInclude(const unsigned short*, void* buffer, int64_t) {
  if (m_archive) m_archive->FreeBuffer(buffer);
}

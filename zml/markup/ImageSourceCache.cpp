/*
 * Opens PSD files out of packages and lends the open readers to callers until nobody uses them. A
 * look-up walks the entry list under the cache's lock, drops idle entries on the way and answers a
 * lease; on a miss the load reads the package entry, opens a reader on its bytes and appends both
 * as one entry. A lease keeps its entry alive after the cache lets go, and the entry's own lock
 * has to be held while its reader is read.
 */
#include "zml/markup/ImageSourceCache.h"

#include "framework/foundation/TFile.h"
#include "framework/foundation/TextCompare.h"
#include "imageloaders/IPsdImage.h"
#include "ioworks/archives/IArchiveSource.h"
#include "zml/markup/MarkupServices.h"
#include "zml/markup/ZmlErrors.h"

struct ImageSourceCache::Entry {
  TString<unsigned short> key;
  QorPtr<IArchiveSource> archive;
  void* bytes = nullptr;  // the archive's buffer of the entry, which the reader reads
  QorPtr<IPsdImage> psd;
  std::mutex use;

  ~Entry() {
    psd.Reset();  // the reader first: it may read the bytes until it goes
    // The archive pointer is still set here, because members are destroyed only after this body;
    // the buffer goes back to the package it came from.
    if (bytes) archive->FreeBuffer(bytes);
  }

  // Nobody but the cache holds the entry or its reader.
  bool Unused(long cacheHolds) {
    // The count is read under the cache's lock, and leases are only made under it, so a count of
    // one cannot rise meanwhile.
    if (psd) {
      // The pair changes nothing and only reads the count: 1 means that the entry's own reference
      // is the last one.
      psd->AddRef();
      if (psd->Release() != 1) return false;
    }
    return cacheHolds == 1;
  }
};

IPsdImage* ImageSourceCache::Lease::Psd() const { return m_entry ? m_entry->psd.Get() : nullptr; }

std::unique_lock<std::mutex> ImageSourceCache::Lease::Lock() const {
  // An empty lease gives a lock that owns no mutex. The mutex sits in the entry, so the lease must
  // outlive the lock.
  return m_entry ? std::unique_lock<std::mutex>(m_entry->use) : std::unique_lock<std::mutex>();
}

ImageSourceCache& ImageSourceCache::Process() {
  static ImageSourceCache cache;
  return cache;
}

ImageSourceCache::~ImageSourceCache() { Clear(); }

int ZmlResourcePrefixLength(const unsigned short* text) {
  if (!text) return 0;
  static const char kPrefix[] = "res://";
  for (int i = 0; kPrefix[i]; ++i)
    if (FoldTextCase(text[i]) != FoldTextCase(static_cast<unsigned char>(kPrefix[i]))) return 0;
  return 6;
}

ImageSourceCache::Lease ImageSourceCache::Find(IArchiveSource* archive, const TString<unsigned short>& key) {
  std::lock_guard<std::mutex> guard(m_lock);
  return FindLocked(archive, key);
}

ImageSourceCache::Lease ImageSourceCache::LoadPsd(IArchiveSource* archive, IXmlElement* element,
                                                  const TString<unsigned short>& filePart) {
  std::lock_guard<std::mutex> guard(m_lock);
  // No look-up comes first, so a second call for one key adds a second entry, and later look-ups
  // answer the newer one.
  return LoadLocked(archive, element, filePart);
}

ImageSourceCache::Lease ImageSourceCache::FindOrLoad(IArchiveSource* archive, IXmlElement* element,
                                                     const TString<unsigned short>& filePart) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (Lease found = FindLocked(archive, filePart)) return found;
  return LoadLocked(archive, element, filePart);
}

ImageSourceCache::Lease ImageSourceCache::FindLocked(IArchiveSource* archive, const TString<unsigned short>& key) {
  std::shared_ptr<Entry> match;
  // Going backwards, an erase moves only entries already visited. An older duplicate of the match
  // is treated like any other entry.
  for (size_t i = m_entries.size(); i-- > 0;) {
    std::shared_ptr<Entry>& entry = m_entries[i];
    if (!match && entry->archive.Get() == archive && entry->key == key) {
      match = entry;
      continue;
    }
    if (entry->Unused(entry.use_count())) m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return Lease(std::move(match));
}

ImageSourceCache::Lease ImageSourceCache::LoadLocked(IArchiveSource* archive, IXmlElement* element,
                                                     const TString<unsigned short>& filePart) {
  if (!archive) return Lease();
  QorPtr<IPsdImage> psd = markup_services::NewPsdReader();
  if (!psd) return Lease();
  const TString<unsigned short> entryName = filePart.Mid(ZmlResourcePrefixLength(filePart.Chars()));
  const TString<char> name8(entryName);
  auto entry = std::make_shared<Entry>();
  entry->key = filePart;
  archive->AddRef();
  entry->archive = QorPtr<IArchiveSource>(archive);
  const uint64_t size = archive->ReadEntry(name8.Chars(), &entry->bytes);
  if (size == 0) {
    ZmlReportError(element, u"Resource \"%s\" of source \"%s\" was not found in package \n", entryName.Chars(),
                   filePart.Chars());
    return Lease();
  }
  TFile file;
  file.OpenMemory(entry->bytes, size, false, W(u"none"), nullptr);
  const int code = psd->Open(&file, true);
  if (code < 0) {
    // The entry is declared after the reader and would be destroyed first, freeing the bytes under
    // a reader opened on them; so the reader goes here.
    psd.Reset();
    TString<unsigned short> reason;
    if (markup_services::ErrorText(code, reason))
      ZmlReportError(element, u"Error loading the PSD of source \"%s\" \ncause: %s\n", filePart.Chars(),
                     reason.Chars());
    else
      ZmlReportError(element, u"Unkown error loading the PSD of source \"%s\"", filePart.Chars());
    return Lease();
  }
  entry->psd = std::move(psd);
  ++m_parses;
  m_entries.push_back(entry);
  return Lease(std::move(entry));
}

void ImageSourceCache::Clear() {
  std::vector<std::shared_ptr<Entry>> dropped;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    dropped.swap(m_entries);
  }
  // Released outside the lock: the last reference to a reader or package may run their code.
}

int ImageSourceCache::Count() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return static_cast<int>(m_entries.size());
}

int ImageSourceCache::ParseCount() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_parses;
}

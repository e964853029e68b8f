// ImageSourceCache: the process's parsed PSD files, so that the dozens of layers a skin takes from
// one PSD file are read from one parse. An entry is a PSD reader opened on a package entry's bytes,
// keyed by the package and the file part of the source text exactly as written (with any "res://"
// prefix, compared with case).
//
// Look-ups free what nobody uses: Find visits the entries from the last to the first and drops
// every entry but the match that only the cache still holds, so a PSD lives from its parse until
// the first look-up of another key after its last user let go (or until Clear). The matching
// entry stays even when nobody else holds it.
//
// Threading: any thread. The entry list is guarded by the cache's lock, held from a look-up's start
// to its end (a miss parses the file under it, so two threads asking for one file parse it once).
// A PSD reader has no lock of its own: whoever reads a leased PSD holds the lease's Lock meanwhile,
// so two threads never read one reader at once.
//
// Ownership: an entry owns its PSD reader and the package bytes the reader was opened on (the
// reader may read them for as long as it lives); both go together when the last of the cache and
// the leases lets go, whichever thread that is. The entry holds its package, so no other package
// can take its place under the same address while the entry lives.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"

class IArchiveSource;
class IPsdImage;
class IXmlElement;

class ImageSourceCache {
 public:
  struct Entry;

  // A cached PSD in use: keeps the entry (reader and bytes) alive.
  class Lease {
   public:
    Lease() = default;
    explicit Lease(std::shared_ptr<Entry> entry) : m_entry(std::move(entry)) {}
    explicit operator bool() const { return m_entry != nullptr; }
    IPsdImage* Psd() const;
    // Held while the reader is read.
    std::unique_lock<std::mutex> Lock() const;

   private:
    std::shared_ptr<Entry> m_entry;
  };

  // The markup library's one cache (made on first use; emptied by ZmlTeardown).
  static ImageSourceCache& Process();

  ImageSourceCache() = default;
  ~ImageSourceCache();
  ImageSourceCache(const ImageSourceCache&) = delete;
  ImageSourceCache& operator=(const ImageSourceCache&) = delete;

  // The entry for (archive, key), freeing on the way every other entry that only the cache holds.
  Lease Find(IArchiveSource* archive, const TString<unsigned short>& key);
  // Reads the file part's entry ("res://" dropped) from the archive, opens a PSD reader on its bytes
  // and adds it under the file part as written. Its failures are reported on the element whatever
  // the caller's wish: "Resource ... was not found in package", "Error loading the PSD of source ...".
  Lease LoadPsd(IArchiveSource* archive, IXmlElement* element, const TString<unsigned short>& filePart);
  // Find, then LoadPsd when nothing matched, as one step.
  Lease FindOrLoad(IArchiveSource* archive, IXmlElement* element, const TString<unsigned short>& filePart);
  // Drops every entry (a leased one lives on until its lease goes).
  void Clear();

  // What the cache holds, and how many PSD files it parsed since it was made.
  int Count() const;
  int ParseCount() const;

 private:
  Lease FindLocked(IArchiveSource* archive, const TString<unsigned short>& key);
  Lease LoadLocked(IArchiveSource* archive, IXmlElement* element, const TString<unsigned short>& filePart);

  mutable std::mutex m_lock;
  std::vector<std::shared_ptr<Entry>> m_entries;
  int m_parses = 0;
};

// A text that begins with "res://" in any case; the prefix's length, else 0.
int ZmlResourcePrefixLength(const unsigned short* text);

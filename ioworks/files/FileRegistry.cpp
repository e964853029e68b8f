/*
 * Keeps a list of files and their last-write times as XML, and works out which files are new,
 * changed, unchanged or gone. Load copies the stored element into the registry's own document,
 * Scan and Remove edit that copy, and Close writes it back. m_records mirrors the copy for the
 * caller, with info pointers into it, so the two are cleared together. A non-null m_working is
 * what counts as loaded, and Scan, Remove and Next do nothing without it.
 */
#include "ioworks/files/FileRegistry.h"

#include <new>

#include "framework/foundation/BasicErrors.h"

#include "ioworks/xml/XmlDocument.h"

namespace {

// Load reads and Close writes under this one key; the two must agree for a list to be found again.
const unsigned short* const kItemName = W(u"Registered_Files");

}  // namespace

// A failed allocation leaves m_document null, which Load answers with kErrOutOfMemory.
RegisteredFiles::RegisteredFiles() {
  XmlDocument* document = new (std::nothrow) XmlDocument;
  if (document) document->AddRef();
  m_document = document;
}

RegisteredFiles::~RegisteredFiles() {
  // Close takes the working element out of m_document, so it has to run before the document is
  // released.
  if (Loaded()) Close();
  if (m_document) m_document->Release();
}

bool RegisteredFiles::TimeText(const unsigned short* path, TString<unsigned short>& out) {
  FileTime time;
  if (!FileModifiedTime(path, time)) return false;
  // 14 January 2003 00:05:00 gives "0/14 2003 0:5:0". CheckTime compares this text with the stored
  // one, so another format would make every file stored earlier look modified.
  out.Format(W(u"%u/%u %u %u:%u:%u"), time.month, time.day, time.year, time.hour, time.minute, time.second);
  return true;
}

// Any difference in the text counts as modified, an older time too. Bits are only added to flags,
// so a caller that checks again clears the old result first; on false, flags is untouched.
bool RegisteredFiles::CheckTime(IXmlElement* file, const TString<unsigned short>& path, uint32_t& flags) {
  TString<unsigned short> now, stored;
  if (!TimeText(path.Chars(), now)) return false;
  file->GetAttribute(stored, "TimeModified", nullptr, true);
  if (CompareTextW(now.Chars(), stored.Chars(), false) != 0) {
    // With the new time stored, the next check of an untouched file answers unchanged.
    file->RemoveAttribute("TimeModified");
    file->InsertAttribute("TimeModified", now.Chars(), -1);
    flags |= kRegisteredModified;
  } else {
    flags |= kRegisteredUnchanged;
  }
  return true;
}

int RegisteredFiles::Load(IPrefs* prefs) {
  if (!prefs) return kErrInvalidParameter;
  if (!m_document) return kErrOutOfMemory;
  m_records.RemoveAll();
  // Counted before the old accessor is let go, so loading again with the same one cannot drop its
  // last reference.
  prefs->AddRef();
  if (m_prefs) m_prefs->Release();
  m_prefs = prefs;
  IXmlElement* root = m_document->GetRoot();
  if (m_working) root->RemoveChild(m_working);  // a second Load starts from the store again

  IXmlElement* stored = nullptr;
  m_working = prefs->GetXml(kItemName, &stored) == 0 ? root->InsertCopy(stored, -1) : nullptr;
  if (!m_working) m_working = root->InsertChild("Registered_Files", kXmlElement, -1);
  if (!m_working) return kErrOutOfMemory;

  // index moves only past files that are kept. With A, B, C and B gone it runs 0, 1, 1, 2: three
  // records, two elements left.
  for (int index = 0;;) {
    IXmlElement* file = m_working->FindChildNamed("File", index, kXmlElement);
    if (!file) break;
    RegisteredFile record{TString<unsigned short>(), 0, nullptr};
    file->GetAttribute(record.path, "Path", nullptr, true);
    if (CheckTime(file, record.path, record.flags)) {
      record.info = file->FindChildNamed("FileType_Info", 0, kXmlElement);
      if (!record.info) record.info = file->InsertChild("FileType_Info", kXmlElement, -1);
      record.flags |= kRegisteredHasInfo;
      ++index;
    } else {
      record.flags = kRegisteredGone;
      m_working->RemoveChild(file);  // the next File is now at this index
    }
    if (!m_records.Append(record)) return kErrOutOfMemory;
  }
  m_cursor = 0;
  return m_records.Count();
}

int RegisteredFiles::Scan(const unsigned short* pattern, const FindFilesFlags& flags) {
  if (!Loaded()) return m_records.Count();
  StringArray<unsigned short> paths;
  FindFilesW(paths, pattern, flags);
  // The new, modified and unchanged bits stay, so a file outside this pattern keeps its last
  // result. info itself is not touched.
  for (RegisteredFile& record : m_records) record.flags &= ~(kRegisteredHasInfo | kRegisteredSeen | kRegisteredGone);
  for (const TString<unsigned short>& path : paths) {
    if (RegisteredFile* record = FindRecord(path.Chars())) {
      record->flags |= kRegisteredSeen;
      // Remove drops elements but keeps records, so this can find nothing; the record is then only
      // marked seen.
      if (IXmlElement* file = m_working->FindChildWithAttribute("File", "Path", path.Chars(), 0, kXmlElement)) {
        record->flags &= ~(kRegisteredNew | kRegisteredModified | kRegisteredUnchanged);
        CheckTime(file, path, record->flags);
      }
      continue;
    }
    TString<unsigned short> time;
    // A file whose time cannot be read, for instance one deleted since the listing, gets neither
    // element nor record.
    if (!TimeText(path.Chars(), time)) continue;
    IXmlElement* file = m_working->InsertChild("File", kXmlElement, -1);
    if (!file) return kErrOutOfMemory;
    file->InsertAttribute("Path", path.Chars(), -1);
    file->InsertAttribute("TimeModified", time.Chars(), -1);
    RegisteredFile record{path, kRegisteredNew | kRegisteredHasInfo,
                          file->InsertChild("FileType_Info", kXmlElement, -1)};
    if (!m_records.Append(record)) return kErrOutOfMemory;
  }
  m_cursor = 0;
  return m_records.Count();
}

int RegisteredFiles::Remove(const unsigned short* pattern, uint32_t flags) {
  if (!Loaded()) return 0;
  StringArray<unsigned short> paths;
  // Bit 0 of flags is not the bit of kFindRecurse (0x02), so it is translated rather than passed
  // on.
  FindFilesFlags listing = kFindDirectories | ((flags & 1) ? kFindRecurse : 0);
  FindFilesW(paths, pattern, listing);
  // Adds up the counts left after each removal, not the number removed: two of three files dropped
  // give 2 + 1 = 3.
  int sum = 0;
  for (const TString<unsigned short>& path : paths)
    sum += m_working->RemoveChildWithAttribute("File", "Path", path.Chars(), 0, kXmlElement);
  return sum;
}

bool RegisteredFiles::Next(RegisteredFile** out) {
  if (out) *out = nullptr;
  if (!out || !Loaded() || m_cursor < 0 || m_cursor >= m_records.Count()) return false;
  *out = &m_records[m_cursor++];
  return true;
}

RegisteredFile* RegisteredFiles::FindRecord(const unsigned short* path) {
  for (int i = m_records.Count() - 1; i >= 0; --i)
    if (CompareTextW(m_records[i].path.Chars(), path, false) == 0) return &m_records[i];
  return nullptr;
}

bool RegisteredFiles::Find(const unsigned short* path, RegisteredFile** out) {
  if (!out) return false;
  *out = path ? FindRecord(path) : nullptr;
  return *out != nullptr;
}

bool RegisteredFiles::GetAt(int index, RegisteredFile** out) {
  if (!out) return false;
  *out = index >= 0 && index < m_records.Count() ? &m_records[index] : nullptr;
  return *out != nullptr;
}

bool RegisteredFiles::Close() {
  // The list is written while the accessor is still counted and the element still in the document.
  // Only then is the element removed, and the records go with it because their info points into
  // it.
  if (m_prefs) {
    if (m_working) m_prefs->SetXml(kItemName, m_working);
    m_prefs->Release();
    m_prefs = nullptr;
  }
  if (m_working) m_document->GetRoot()->RemoveChild(m_working);
  m_working = nullptr;
  m_records.RemoveAll();
  m_cursor = kNotLoaded;
  return true;
}

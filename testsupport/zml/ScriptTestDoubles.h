// Test doubles of the services the script language uses: a console log that
// records every write (and the disk-logging switch), and language services
// with one module of translations held in memory.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "framework/foundation/QorObject.h"
#include "ioworks/languages/ILanguageServices.h"
#include "ioworks/log/IConsoleLog.h"
#include "testsupport/TestSupport.h"

namespace testsupport {

// m_lock guards the entries, so scripts may write from one thread while the test reads from
// another. The disk-logging switch is atomic and stays outside the lock.
class RecordingConsoleLog final : public QorObject<RecordingConsoleLog, IConsoleLog> {
 public:
  static constexpr Face kFaces[] = {Face::Of<IConsoleLog>(IID_ConsoleLog)};

  struct Entry {
    int level;
    std::string text;
  };

  void AddListener(IConsoleListener*, bool) override {}
  void Write(int level, const unsigned short* text, bool) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries.push_back({level, Narrow(TString<unsigned short>(text))});
  }
  // Records the format text itself and ignores the arguments: a format of "%d items" with 3 is
  // stored as "%d items", so tests must look for the unexpanded form.
  void Printf(int level, const unsigned short* format, ...) override { Write(level, format, true); }
  // Reports an empty log whatever was written; tests read the records through Entries or All
  // instead.
  void GetLineRange(int* last, int* count) override {
    if (last) *last = 0;
    if (count) *count = 0;
  }
  void GetLine(TString<unsigned short>& text, int, int* level) override {
    text = TString<unsigned short>();
    if (level) *level = 0;
  }
  void SetFileLogging(bool on) override { m_fileLogging = on; }

  // Returns a copy made under the lock, so the caller can walk it while other threads go on
  // writing.
  std::vector<Entry> Entries() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_entries;
  }
  // Every text written, joined.
  std::string All() {
    // Entries takes m_lock, which is not recursive, so this method must not hold it as well. Texts
    // are joined without a separator: "a" and "b" give "ab".
    std::string all;
    for (const Entry& e : Entries()) all += e.text;
    return all;
  }
  // Forgets the entries only; the disk-logging switch keeps its state.
  void Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries.clear();
  }
  bool FileLogging() const { return m_fileLogging; }

 private:
  std::mutex m_lock;
  std::vector<Entry> m_entries;
  std::atomic<bool> m_fileLogging{false};
};

// One module's texts by key; other modules have none.
class FakeTranslator final : public QorObject<FakeTranslator, ITranslator> {
 public:
  static constexpr Face kFaces[] = {Face::None()};
  explicit FakeTranslator(std::map<std::string, std::string> texts) : m_texts(std::move(texts)) {}
  TString<unsigned short>& GetText(TString<unsigned short>& out, const char* key) override {
    auto it = m_texts.find(key ? key : "");
    // An unknown key comes back as its own text: with only "ok" mapped to "Fine", "ok" gives
    // "Fine" and "no" gives "no". A null key is looked up as the empty one.
    out = Wide(it == m_texts.end() ? std::string(key ? key : "") : it->second);
    return out;
  }
  TString<unsigned short>& GetFontFace(TString<unsigned short>& out, const unsigned short*) override {
    out = TString<unsigned short>();
    return out;
  }
  uint32_t GetFontSize(const unsigned short*) override { return 0; }
  bool GetSubTranslator(const char*, ITranslator** out) override {
    if (out) *out = nullptr;
    return false;
  }

 private:
  std::map<std::string, std::string> m_texts;
};

// Serves translators for the single module named at construction. The language list and file calls
// return fixed answers and store nothing.
class FakeLanguageServices final : public QorObject<FakeLanguageServices, ILanguageServices> {
 public:
  static constexpr Face kFaces[] = {Face::Of<ILanguageServices>(IID_LanguageServices)};
  FakeLanguageServices(std::string module, std::map<std::string, std::string> texts)
      : m_module(std::move(module)), m_texts(std::move(texts)) {}

  bool GetTranslator(const unsigned short* module, const unsigned short*, ITranslator** out) override {
    if (out) *out = nullptr;
    if (Narrow(TString<unsigned short>(module)) != m_module) return false;
    // Each call makes a new translator with its own copy of the texts, so it stays usable after
    // this object is gone. The AddRef is the caller's reference, to be released by the caller.
    auto* t = new FakeTranslator(m_texts);
    t->AddRef();
    *out = t;
    return true;
  }
  int GetLanguages(const unsigned short*, StringArray<unsigned short>&) override { return 0; }
  bool SetLanguageList(const StringArray<unsigned short>&) override { return true; }
  int GetLanguageList(StringArray<unsigned short>&) override { return 0; }
  int AddLanguageFiles(const unsigned short*, const char*) override { return 0; }
  int RemoveLanguageFile(const unsigned short*, const char*) override { return 0; }

 private:
  std::string m_module;
  std::map<std::string, std::string> m_texts;
};

}  // namespace testsupport

#include "ioworks/prefs/tests/PrefsFuzz.h"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/foundation/PathUtils.h"
#include "ioworks/prefs/PreferenceSystem.h"
#include "ioworks/prefs/Prefs.h"
#include "platform/File.h"
#include "platform/Process.h"
#include "platform/SpecialFolders.h"

namespace {

using Text = TString<unsigned short>;

// Bounds of one input's walk: a hostile file may hold any number of sections and items.
constexpr int kMaxSections = 64;
constexpr int kMaxItems = 32;

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Narrow(const Text& text) {
  TString<char> a(text);
  return std::string(a.Chars(), static_cast<size_t>(a.Length()));
}

// The section paths below element (prefix included), depth first, as the store walks them.
void CollectPaths(IXmlElement* element, const Text& prefix, std::vector<Text>* paths) {
  for (int i = 0; paths->size() < kMaxSections; ++i) {
    IXmlElement* child = element->GetChild(i, kXmlElement);
    if (!child) return;
    TString<char> name;
    if (child->GetName(name).Equals("section")) {
      Text component;
      child->GetAttribute(component, "name", W(u""), false);
      Text path = prefix;
      if (!path.IsEmpty()) path += W(u"/");
      path += component;
      paths->push_back(path);
      CollectPaths(child, path, paths);
    }
  }
}

// The names of the items of a section element.
std::vector<Text> ItemNames(IXmlElement* section) {
  std::vector<Text> names;
  for (int i = 0; names.size() < kMaxItems; ++i) {
    IXmlElement* child = section->GetChild(i, kXmlElement);
    if (!child) break;
    TString<char> name;
    if (!child->GetName(name).Equals("item")) continue;
    Text item;
    child->GetAttribute(item, "name", W(u""), false);
    names.push_back(item);
  }
  return names;
}

// What the store answers: every getter over every item, and apart the part a
// save keeps whatever blanks the file writes (answers and values of the
// getters that read words or numbers; not the texts, nor Bool and Binary,
// which read a text as it stands).
struct Answers {
  std::string all;
  std::string words;
};

// Every getter over one item: each answer, the texts that the string getters
// give (the typed getters read those same texts) and the lists' values.
void ReadItem(IPrefs& prefs, const unsigned short* name, Answers* out) {
  TString<char> a;
  Text w;
  StringArray<char> aList;
  StringArray<unsigned short> wList;
  TByteArray bytes;
  bool flag = false;
  int32_t number = 0;
  uint32_t hex = 0;
  double real = 0;
  Guid guid{};
  TArray<int32_t> numbers;
  TArray<uint32_t> hexes;
  TArray<double> reals;
  TArray<Guid> guids;
  IXmlElement* xml = nullptr;
  const int answers[] = {
      prefs.GetStringA(name, a),       prefs.GetStringW(name, w),     prefs.GetStringAList(name, aList),
      prefs.GetStringWList(name, wList), prefs.GetBool(name, flag),     prefs.GetBoolList(name, bytes),
      prefs.GetLong(name, number),     prefs.GetLongList(name, numbers), prefs.GetHex(name, hex),
      prefs.GetHexList(name, hexes),   prefs.GetDouble(name, real),   prefs.GetDoubleList(name, reals),
      prefs.GetGuid(name, guid),       prefs.GetGuidList(name, guids), prefs.GetBinary(name, bytes),
      prefs.GetXml(name, &xml)};
  for (size_t i = 0; i < sizeof answers / sizeof answers[0]; ++i) {
    out->all += std::to_string(answers[i]) + ",";
    if (i != 4 && i != 14) out->words += std::to_string(answers[i]) + ",";
  }
  std::string values = std::to_string(number) + " " + std::to_string(hex) + " " + std::to_string(real) + "|";
  for (int32_t v : numbers) values += std::to_string(v) + " ";
  for (uint32_t v : hexes) values += std::to_string(v) + " ";
  for (double v : reals) values += std::to_string(v) + " ";
  values += std::to_string(guids.Count()) + "|" + std::to_string(wList.Count()) + "\n";
  out->words += values;
  out->all += values + Narrow(w);
  for (const Text& s : wList) out->all += "|" + Narrow(s);
  if (xml) {
    TString<char> written;
    xml->WriteXml8(&written, 0);
    out->all += "|" + std::string(written.Chars(), static_cast<size_t>(written.Length()));
  }
  out->all += "\n";
}

// What the store answers about every section and item it holds.
Answers ReadAll(PreferenceSystem& store) {
  Answers answers;
  IXmlElement* prefs = store.Document() ? store.Document()->GetRoot()->FindChildNamed("prefs", 0, kXmlElement) : nullptr;
  if (!prefs) {
    answers.all = answers.words = "no prefs";
    return answers;
  }
  std::vector<Text> paths;
  CollectPaths(prefs, Text(), &paths);
  for (const Text& path : paths) {
    QorPtr<PrefsAccessor> accessor(new PrefsAccessor(store));
    accessor->AddRef();
    const int opened = accessor->OpenSection(path.Chars(), false);
    const std::string line = Narrow(path) + ":" + std::to_string(opened) + "\n";
    answers.all += line;
    answers.words += line;
    if (opened != 0) continue;
    IXmlElement* section = store.FindSection(path.Chars(), false);
    if (!section) __builtin_trap();  // the accessor opened it
    for (const Text& name : ItemNames(section)) ReadItem(*accessor, name.Chars(), &answers);
  }
  return answers;
}

}  // namespace

void PrefsFuzzRun(const uint8_t* data, size_t size) {
  Text folder, executable;
  folder.AssignA(platform::AppDataDir().c_str());
  executable.AssignA(platform::ExecutablePath().c_str());
  const std::string settings = Narrow(PreferenceSystem::MakeSettingsPath(folder, executable));
  platform::MakePrivateFolders(Narrow(ExtractDirectory(PreferenceSystem::MakeSettingsPath(folder, executable).Chars())).c_str());
  for (const char* suffix : {"", ".bak", ".tmp", ".damaged"}) platform::DeletePath((settings + suffix).c_str());
  const std::string bytes(reinterpret_cast<const char*>(data) + (size ? 1 : 0), size ? size - 1 : 0);
  const std::string good = "<prefs><section name=\"kept\"><item name=\"a\">1</item></section></prefs>";
  switch (size ? data[0] % 4 : 0) {
    case 0:
      WriteBytes(settings, bytes);
      break;
    case 1:
      WriteBytes(settings + ".bak", bytes);
      break;
    case 2:
      WriteBytes(settings + ".bak", bytes);
      WriteBytes(settings, "<prefs><section");
      break;
    default:
      WriteBytes(settings + ".bak", good);
      WriteBytes(settings + ".tmp", bytes);
      break;
  }
  Answers before;
  {
    std::unique_ptr<PreferenceSystem> store(new PreferenceSystem(nullptr, nullptr));
    if (!store->Document()) {
      // Nothing parsed: nothing is written over the files either.
      if (store->Save(PreferenceSystem::SaveReport::kQuiet) != kErrNotInitialized) __builtin_trap();
      return;
    }
    {
      QorPtr<PrefsAccessor> accessor(new PrefsAccessor(*store));
      accessor->AddRef();
      if (accessor->OpenSection(W(u"fuzz/set"), true) == 0) accessor->SetLong(W(u"value"), static_cast<int32_t>(size));
    }
    before = ReadAll(*store);
    if (store->Save(PreferenceSystem::SaveReport::kQuiet) != 0) return;  // the writer refused what was read
  }
  // A save keeps every word and number (texts are written re-flowed), and
  // from then on saves write back exactly what the next load reads.
  Answers saved;
  {
    PreferenceSystem again(nullptr, nullptr);
    saved = ReadAll(again);
    if (saved.words != before.words) __builtin_trap();
    if (again.Save(PreferenceSystem::SaveReport::kQuiet) != 0) __builtin_trap();
  }
  PreferenceSystem last(nullptr, nullptr);
  if (ReadAll(last).all != saved.all) __builtin_trap();
}

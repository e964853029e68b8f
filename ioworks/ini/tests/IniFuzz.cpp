// Fuzz target: arbitrary bytes as an INI file. The parser opens them or
// refuses them whole; every getter reads what it kept; an item set from the
// input's last bytes is either refused or reads back as set; and what it then
// saves opens again to the same sections, items and values, so the written
// form carries everything the parser holds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ioworks/ini/IniFile.h"

namespace {

using Content = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

std::string Text(const TString<char>& s) { return std::string(s.Chars(), static_cast<size_t>(s.Length())); }

// Everything the parser holds, read through its getters.
Content Read(IniFile& parser) {
  Content content;
  StringArray<char> sections;
  parser.GetSectionNames(sections);
  for (const TString<char>& section : sections) {
    content.push_back({Text(section), {}});
    StringArray<char> items;
    parser.GetItemNames(section.Chars(), items);
    for (const TString<char>& item : items) {
      TString<char> value;
      if (parser.GetString(section.Chars(), item.Chars(), value) != 0) __builtin_trap();
      int32_t number = 0;
      double real = 0;
      parser.GetLong(section.Chars(), item.Chars(), &number);
      parser.GetDouble(section.Chars(), item.Chars(), &real);
      content.back().second.push_back({Text(item), Text(value)});
    }
  }
  return content;
}

bool Grow(void** block, uint64_t, uint64_t size) {
  void* grown = std::realloc(*block, size ? size : 1);
  if (!grown) return false;
  *block = grown;
  return true;
}

// The parser over a memory file of the bytes, counted once; null when it
// refuses them.
IniFile* Opened(TFile& file) {
  IniFile* parser = new IniFile;
  parser->AddRef();
  if (parser->Open(&file) == 0) return parser;
  parser->Release();
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  bytes.push_back('\0');  // a block for the empty input too; not part of the file
  TFile in;
  if (!in.OpenMemory(&bytes[0], size, false, nullptr, nullptr)) __builtin_trap();
  IniFile* parser = Opened(in);
  if (!parser) return 0;
  // A section, an item and a value of up to ten bytes each from the end of
  // the input (each ends at its first NUL, as a caller's text does).
  const std::string tail = bytes.substr(size > 30 ? size - 30 : 0, size > 30 ? 30 : size);
  const std::string section = tail.substr(0, 10).c_str(),
                    item = tail.substr(std::min<size_t>(10, tail.size()), 10).c_str(),
                    value = tail.substr(std::min<size_t>(20, tail.size()), 10).c_str();
  if (parser->SetString(section.c_str(), item.c_str(), value.c_str()) >= 0) {
    TString<char> back;
    if (parser->GetString(section.c_str(), item.c_str(), back) != 0 || Text(back) != value) __builtin_trap();
  }
  const Content read = Read(*parser);

  void* block = std::malloc(1);
  TFile out;
  if (!out.OpenMemory(block, 0, true, nullptr, &Grow)) __builtin_trap();
  if (parser->SaveAs(&out) != 0) __builtin_trap();
  parser->Release();  // nothing changed since the save: nothing is written again
  // A memory file answers its block (wherever growing moved it) and size.
  const void* saved = nullptr;
  uint64_t savedSize = 0;
  if (!out.LockData(&saved, &savedSize)) __builtin_trap();
  std::string written(static_cast<const char*>(saved), savedSize);
  out.Close();
  std::free(const_cast<void*>(saved));

  written.push_back('\0');
  TFile again;
  if (!again.OpenMemory(&written[0], written.size() - 1, false, nullptr, nullptr)) __builtin_trap();
  IniFile* reader = Opened(again);
  if (!reader) __builtin_trap();                // what was saved opens
  if (Read(*reader) != read) __builtin_trap();  // and holds the same
  reader->Release();
  return 0;
}

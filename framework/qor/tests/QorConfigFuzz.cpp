// Fuzz target: arbitrary bytes as a qorlib.conf, read as the framework reads
// its configuration (the file's lines, then each line's registration) into a
// library of its own; then every class ID or category a line names is looked
// up through each registry answer.
#include <cstddef>
#include <cstdint>

#include "framework/foundation/TFile.h"
#include "framework/foundation/Tokenize.h"
#include "framework/qor/QorLibrary.h"

namespace {

void AskAbout(QorLibrary* library, const Guid& guid) {
  TString<unsigned short> text;
  int count = 0;
  if (library->GetAnalogCount(guid, &count) == kOk)
    for (int i = 0; i <= count; ++i) library->GetAnalog(guid, i, nullptr, &text);
  library->GetDllPath(guid, &text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StringArray<char> lines;
  TFile file;
  if (size > 0 && file.OpenMemory(const_cast<uint8_t*>(data), size, false, nullptr, nullptr)) file.ReadLines(lines);
  QorLibrary* library = new QorLibrary(kRegisterIntoConfigDirectory);
  library->AddRef();
  library->SetPersistent(false);  // the registrations stay in memory
  for (const TString<char>& line : lines) library->ParseConfigLine(line.Chars());
  for (const TString<char>& line : lines) {
    StringArray<char> tokens;
    Tokenize(line.Chars(), -1, TokenizerConfig::ForLibraryConfig, tokens);
    Guid guid;
    for (const TString<char>& token : tokens)
      if (guid.FromStringA(token.Chars())) AskAbout(library, guid);
  }
  library->Release();
  return 0;
}

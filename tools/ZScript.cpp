// zscript: runs a script text against a fresh script namespace and prints
// the script's value, or, when the script fails, the console's report.
//
//   zscript -e 'TEXT'     runs TEXT
//   zscript FILE          runs the text of FILE (UTF-8)
//   zscript               runs the text read from standard input
//
// The framework and its configuration are found in the folder "orvane"
// beside the program, as the launcher finds them. Exit status: 0 when the
// script ran to its end, 1 when it failed, 2 for bad usage or a missing
// framework.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/log/IConsoleLog.h"
#include "platform/Process.h"
#include "zml/IZmlModule.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptObject.h"

namespace {

using Text = TString<unsigned short>;

int Usage() {
  std::fprintf(stderr, "usage: zscript [-e TEXT | FILE]\n");
  return 2;
}

bool ReadScript(int argc, char** argv, std::string* script) {
  if (argc == 3 && std::strcmp(argv[1], "-e") == 0) {
    *script = argv[2];
    return true;
  }
  if (argc == 2 && argv[1][0] != '-') {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return false;
    script->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
  }
  if (argc == 1) {
    script->assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return true;
  }
  return false;
}

std::string Narrow(const Text& t) {
  TString<char> a(t);
  return std::string(a.Chars(), static_cast<size_t>(a.Length()));
}

// The value as the console shows it: a text, or the raw description of an array.
std::string Shown(IScriptObject* value) {
  auto* data = value ? static_cast<IScriptData*>(value->QueryScriptInterface(IID_ScriptData)) : nullptr;
  Text text;
  if (data && data->IsScalar())
    data->GetText(text);
  else if (value)
    value->Describe(text, true, 0);
  return Narrow(text);
}

// The number of the first line a text written from now on lands in: the
// open line when nothing was written into it yet, else the next.
int NextLine(IConsoleLog* log) {
  int last = 0, count = 0;
  log->GetLineRange(&last, &count);
  if (count == 0) return last + 1;
  Text open;
  log->GetLine(open, last, nullptr);
  return open.IsEmpty() ? last : last + 1;
}

// The console lines from line number `first` on, to standard error.
void PrintReport(IConsoleLog* log, int first) {
  int last = 0, count = 0;
  log->GetLineRange(&last, &count);
  for (int n = first; n <= last; ++n) {
    Text line;
    log->GetLine(line, n, nullptr);
    std::fprintf(stderr, "%s\n", Narrow(line).c_str());
  }
}

int RunScript(const std::string& source) {
  void* made = nullptr;
  if (QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptEngine, &made, nullptr) != kOk || !made) {
    std::fprintf(stderr, "zscript: the script engine could not be made\n");
    return 2;
  }
  QorPtr<IScriptEngine> engine(static_cast<IScriptEngine*>(made));
  made = nullptr;
  QorClient::CreateInstance(CLSID_IoWorksModule, IID_ConsoleLog, &made, nullptr);
  QorPtr<IConsoleLog> log(static_cast<IConsoleLog*>(made));
  const int first = log ? NextLine(log.Get()) : 0;

  Text script;
  script.AssignA(source.c_str(), static_cast<int>(source.size()));
  IScriptObject* result = nullptr;
  const int rc = engine->Execute(script, &result, nullptr, nullptr, nullptr);
  QorPtr<IScriptObject> value(result);
  if (rc != kOk) {
    if (log) PrintReport(log.Get(), first);
    return 1;
  }
  std::printf("%s\n", Shown(value.Get()).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string source;
  if (!ReadScript(argc, argv, &source)) return Usage();
  const std::string exe = platform::ExecutablePath();
  const std::string orvane = exe.substr(0, exe.rfind('/')) + "/orvane";
  Text dir;
  dir.AssignA(orvane.c_str());
  if (!QorClient::Attach(dir.Chars(), dir.Chars())) {
    std::fprintf(stderr, "zscript: the framework library qor.so could not be loaded\n");
    return 2;
  }
  const int rc = RunScript(source);
  QorClient::Detach();
  return rc;
}

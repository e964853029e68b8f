// zmlview: opens one window of an interface package under the toolkit's loop, as the player
// opens its windows, for looking at a skin while it is made.
//
//   zmlview [--type TYPE] PACKAGE INTERFACE WINDOW
//
// PACKAGE is a package file or a folder holding "index.zml"; INTERFACE the interface's
// unique_name; WINDOW the name of one of its top-level windows, of the window type TYPE
// ("Generic" unless given). The window is made with all of its children and its own placement,
// and the program runs until the window closes. The console's lines (the markup's reports, the
// scripts' output) go to standard output as they are written.
//
// The framework and its configuration are found in the folder "orvane" beside the program.
// Exit status: 0 when the window closed, 1 when the package, interface or window could not be
// opened, 2 for bad usage or a missing framework.
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/archives/IArchive.h"
#include "ioworks/log/IConsoleLog.h"
#include "platform/Process.h"
#include "toolkit/IElement.h"
#include "toolkit/IToolkit.h"
#include "zml/IZmlModule.h"
#include "zml/markup/IZmlDocument.h"
#include "zml/markup/IZmlInterfaceDefinition.h"

namespace {

using Text = TString<unsigned short>;

// The layer type a top-level window enters its window with, as the player attaches its own.
constexpr uint32_t kTopWindowAttach = 3;

struct Arguments {
  std::string type = "Generic";
  std::string package;
  std::string interfaceName;
  std::string window;
};

int Usage() {
  std::fprintf(stderr, "usage: zmlview [--type TYPE] PACKAGE INTERFACE WINDOW\n");
  return 2;
}

bool ReadArguments(int argc, char** argv, Arguments* out) {
  int at = 1;
  if (argc > at + 1 && std::strcmp(argv[at], "--type") == 0) {
    out->type = argv[at + 1];
    at += 2;
  }
  if (argc - at != 3) return false;
  out->package = argv[at];
  out->interfaceName = argv[at + 1];
  out->window = argv[at + 2];
  return true;
}

std::string Narrow(const Text& t) {
  TString<char> a(t);
  return std::string(a.Chars(), static_cast<size_t>(a.Length()));
}

Text Wide(const std::string& s) {
  Text t;
  t.AssignA(s.c_str(), static_cast<int>(s.size()));
  return t;
}

template <class I>
QorPtr<I> Make(const Guid& clsid, const Guid& iid) {
  void* made = nullptr;
  QorClient::CreateInstance(clsid, iid, &made, nullptr);
  return QorPtr<I>(static_cast<I*>(made));
}

// Every finished console line to standard output once it is written (the log's last line is the
// open one, which the next text continues).
class ConsoleEcho final : public IConsoleListener {
 public:
  explicit ConsoleEcho(IConsoleLog* log) : m_log(log) {
    int count = 0;
    m_log->GetLineRange(&m_next, &count);
  }
  int OnConsoleEvent(int, int, int) override {
    int last = 0, count = 0;
    m_log->GetLineRange(&last, &count);
    for (; m_next < last; ++m_next) {
      Text line;
      m_log->GetLine(line, m_next, nullptr);
      std::printf("%s\n", Narrow(line).c_str());
    }
    std::fflush(stdout);
    return 0;
  }

 private:
  IConsoleLog* m_log;
  int m_next = 0;
};

int Fail(const std::string& message) {
  std::fprintf(stderr, "zmlview: %s\n", message.c_str());
  return 1;
}

// Opens the window; the loop then runs until the last toolkit window is gone.
int View(const Arguments& a, IToolkit* toolkit) {
  QorPtr<IArchive> package = Make<IArchive>(CLSID_IoWorksModule, IID_Archive);
  if (!package || !package->OpenA(a.package.c_str())) return Fail("the package \"" + a.package + "\" cannot be opened");
  QorPtr<IZmlDocument> document = Make<IZmlDocument>(CLSID_ZmlModule, CLSID_ZmlDocument);
  if (!document) return Fail("the markup library could not be loaded");
  ParseOptions options;
  options.language = Wide("english");
  options.defaultFont.kind = kFontSystem;
  options.defaultFont.faceName = TStringA("DejaVu Sans");
  options.defaultFont.size = 12;
  Text error;
  if (document->LoadFromPackage(package.Get(), "index.zml", &options, &error, nullptr) < 0)
    return Fail("the package's index.zml does not load: " + Narrow(error));
  IZmlInterfaceDefinition* found = nullptr;
  if (document->FindInterface(Wide(a.interfaceName).Chars(), &found) != kOk || !found)
    return Fail("the package has no interface \"" + a.interfaceName + "\"");
  QorPtr<IZmlInterfaceDefinition> definition(found);
  Guid type{};
  if (definition->FindWindowType(Wide(a.type).Chars(), &type) != kOk)
    return Fail("the interface has no window type \"" + a.type + "\"");
  IElement* made = nullptr;
  const Text name = Wide(a.window);
  const int rc = definition->CreateWindowTree(
      type, type, name.Chars(), name.Chars(), nullptr, nullptr, &made, nullptr, nullptr, 0, 0, kTopWindowAttach,
      kZmlUseDefinitionOffsets | kZmlUseDefinitionAlignment, nullptr, true, nullptr);
  QorPtr<IElement> window(made);
  if (rc != kOk || !window) return Fail("the window \"" + a.window + "\" cannot be made");
  window.Reset();  // its toolkit window holds it while it is open
  toolkit->Run();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments arguments;
  if (!ReadArguments(argc, argv, &arguments)) return Usage();
  const std::string exe = platform::ExecutablePath();
  const Text dir = Wide(exe.substr(0, exe.rfind('/')) + "/orvane");
  if (!QorClient::Attach(dir.Chars(), dir.Chars())) {
    std::fprintf(stderr, "zmlview: the framework library qor.so could not be loaded\n");
    return 2;
  }
  int rc = 2;
  {
    QorPtr<IToolkit> toolkit = Make<IToolkit>(CLSID_Tovrin, IID_Toolkit);
    QorPtr<IConsoleLog> log = Make<IConsoleLog>(CLSID_IoWorksModule, IID_ConsoleLog);
    if (!log || !toolkit || toolkit->Init(0) != kOk) {
      std::fprintf(stderr, "zmlview: the toolkit could not start (is DISPLAY set?)\n");
    } else {
      ConsoleEcho echo(log.Get());
      log->AddListener(&echo, true);
      rc = View(arguments, toolkit.Get());
      log->AddListener(&echo, false);
    }
  }
  QorClient::Detach();
  return rc;
}

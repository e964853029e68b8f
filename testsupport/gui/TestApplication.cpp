// test_application.so: the application class (CLSID_Zimbrel2) as the launcher meets it, for the
// launcher's tests: one application object (IID_Application) whose Start binds the real toolkit's GUI
// loop to the calling thread and whose Run runs that loop, and one GUI object (IID_QuarnGui) that takes
// command lines and numbered messages. Every call is logged as one line to the file
// ZB2_TEST_APP_LOG names, so a test sees what reached the player and in what order:
//   Start(["/path/zimbrel2","-play","b c.wav"], embedding=0)
//   Run()            Run() = 0
//   HandleCommandLine(["-play","b c.wav"], first=0)
//   HandleMessage(0x9004, 1, 2) = 7
//   Shutdown()
// Words are written in double quotes, with '"' and '\' escaped by a backslash.
//
// What a test sets:
//   ZB2_TEST_APP_START_MS      Start sleeps that long before it answers (the splash's time)
//   ZB2_TEST_APP_START_RESULT  Start answers this (default 0); a negative one skips the toolkit
//   ZB2_TEST_APP_NO_GUI=1      the GUI object cannot be had (hand-overs are dropped)
//   a command line whose words hold "-testquit" ends the loop (as a last window closing would)
// The GUI object answers 0x9004 (the playlist's length) with 7 and 0x9005 with 3; other messages are
// not its own.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "framework/foundation/ComponentLibrary.h"
#include "framework/foundation/LibraryObject.h"
#include "gui/IApplication.h"
#include "gui/IQuarnGui.h"
#include "platform/Process.h"
#include "toolkit/IToolkit.h"

namespace {

std::string Env(const char* name) {
  std::string value;
  return platform::GetEnvironment(name, &value) ? value : std::string();
}

std::mutex g_logLock;

void Log(const std::string& line) {
  const std::string path = Env("ZB2_TEST_APP_LOG");
  if (path.empty()) return;
  std::lock_guard<std::mutex> guard(g_logLock);
  std::ofstream(path, std::ios::app) << line << "\n" << std::flush;
}

std::string Quoted(const TString<unsigned short>& word) {
  TString<char> a(word);
  std::string out = "\"";
  for (int i = 0; i < a.Length(); ++i) {
    char c = a.Chars()[i];
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string Words(const StringArrayW& words, int first) {
  std::string out = "[";
  for (int i = first; i < words.Count(); ++i) out += (i > first ? "," : "") + Quoted(words[i]);
  return out + "]";
}

QorPtr<IToolkit> Toolkit() {
  QorPtr<IToolkit> toolkit;
  if (QorClient::CreateInstance(CLSID_Tovrin, IID_Toolkit, toolkit.Out(), nullptr) < 0) toolkit.Reset();
  return toolkit;
}

class TestApplication final : public LibraryObject<IApplication> {
 public:
  int Start(const StringArrayW& arguments, uintptr_t embedding, const char*) override {
    Log("Start(" + Words(arguments, 0) + ", embedding=" + std::to_string(embedding) + ")");
    const std::string sleep = Env("ZB2_TEST_APP_START_MS");
    if (!sleep.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(sleep.c_str())));
    const int result = std::atoi(Env("ZB2_TEST_APP_START_RESULT").c_str());
    if (result < 0) return result;
    m_toolkit = Toolkit();
    if (!m_toolkit) return -1;
    m_toolkit->Init(0);
    return result;
  }
  int Run() override {
    Log("Run()");
    int code = m_toolkit ? m_toolkit->Run() : -1;
    Log("Run() = " + std::to_string(code));
    return code;
  }
  int Shutdown() override {
    Log("Shutdown()");
    if (m_toolkit) m_toolkit->Shutdown();
    m_toolkit.Reset();
    return -1;
  }

 private:
  QorPtr<IToolkit> m_toolkit;
};

class TestGui final : public LibraryObject<IQuarnGui> {
 public:
  uint32_t* GetAddFileFlags(uint32_t* out) override {
    *out = kAddFilesAppend | kAddFilesPlayNow;
    return out;
  }
  int SetListener(IGuiListener*, bool) override { return kOk; }
  int QueueFiles(const unsigned short*, const StringArrayW&, uint32_t, bool) override { return kOk; }
  bool HandleCommandLine(const StringArrayW& arguments, int32_t first) override {
    Log("HandleCommandLine(" + Words(arguments, first) + ", first=" + std::to_string(first) + ")");
    for (int i = first; i < arguments.Count(); ++i)
      if (arguments[i].Equals(W(u"-testquit"))) {
        QorPtr<IToolkit> toolkit = Toolkit();
        if (toolkit) toolkit->Quit(0);
      }
    return true;
  }
  TString<unsigned short>* GetAppDirectory(TString<unsigned short>* out) override { return out; }
  IElement** CreateInterfaceWindow(IElement** out, IArchive*, const char*, const unsigned short*,
                                   const unsigned short*, IElement*, uint32_t, IWindowPropertySet*) override {
    *out = nullptr;
    return out;
  }
  intptr_t HandleMessage(uint32_t message, uintptr_t first, intptr_t second, bool* handled) override {
    *handled = message == kMessageGetPlaylistLength || message == kMessageGetPlaylistPosition;
    intptr_t answer = message == kMessageGetPlaylistLength ? 7 : message == kMessageGetPlaylistPosition ? 3 : 0;
    char line[96];
    std::snprintf(line, sizeof line, "HandleMessage(0x%X, %llu, %lld) = %lld", message,
                  static_cast<unsigned long long>(first), static_cast<long long>(second),
                  static_cast<long long>(answer));
    Log(line);
    return answer;
  }
  int RegisterScriptObject(IQorObject*, bool) override { return kOk; }
  void RemoveScriptObjects() override {}
};

TestApplication g_application;
TestGui g_gui;

int Create(const ComponentClass&, const Guid& iid, void** out, IQorObject*) {
  if (!out) return kErrInvalidParameter;
  *out = nullptr;
  if (iid == IID_Application) {
    g_application.AddRef();
    *out = static_cast<IApplication*>(&g_application);
    return kOk;
  }
  if (iid == IID_QuarnGui && Env("ZB2_TEST_APP_NO_GUI") != "1") {
    g_gui.AddRef();
    *out = static_cast<IQuarnGui*>(&g_gui);
    return kOk;
  }
  return kErrUnknownType;
}

const ComponentClass kClasses[] = {
    {CLSID_Zimbrel2, "Zimbrel2", nullptr, &Create},
};

}  // namespace

ZB_COMPONENT_LIBRARY(kClasses, nullptr)

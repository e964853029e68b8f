// What the widget suites share: a private X server for the program, the framework bound to the
// suite's libraries (the markup library as the program loads it, with ioworks, the toolkit, the
// surfaces and the image loaders), the toolkit's loop on the main thread while a test works on
// another, skins written as folder packages and loaded through the framework, windows made from
// them as the player makes its windows, scripts run on a window's script object, and the
// console's lines.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

#include "framework/foundation/QorClient.h"
#include "ioworks/archives/IArchive.h"
#include "testsupport/PngFile.h"
#include "testsupport/TestSupport.h"
#include "toolkit/IElement.h"
#include "toolkit/IToolkit.h"
#include "toolkit/IWindow.h"
#include "zml/markup/IZmlDocument.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptObject.h"

namespace widgettest {

using Text = TString<unsigned short>;

// The program's toolkit (made by the environment).
IToolkit* Toolkit();

// A program that links the toolkit itself, to step the toolkit's clock by hand
// (testsupport/ManualClock.h), hands over its toolkit's creator and teardown at static
// initialisation: the environment then serves the toolkit's class (CLSID_Tovrin) through the
// framework from this program, so the markup library loaded by the framework makes its windows
// here too (the program's REGISTER list leaves the toolkit library out), and runs the teardown
// after the framework is detached.
bool UseToolkitInProgram(QCreateInstanceProc create, void (*teardown)());
// The process's script engine, counted.
QorPtr<IScriptEngine> Engine();

// Runs work on a worker thread while this (the GUI) thread runs the loop, until work is done.
void WithGuiLoop(const std::function<void()>& work);

// A markup document holding one interface "main" of that body.
std::string ZmlText(const std::string& body);

// A skin: a folder package holding index.zml (and whatever else the test writes first), loaded
// through the framework's markup library.
class Skin {
 public:
  int Load(const std::string& zml);
  // Writes an entry of the package before Load.
  void Write(const std::string& name, const std::string& bytes);
  const std::string& Folder() const { return m_dir.dir; }
  QorPtr<IZmlInterfaceDefinition> Interface() const;
  // The top window of that name and type ("Generic" unless given) with its whole tree, placed by
  // its definition; counted, null when it cannot be made.
  QorPtr<IElement> Open(const char* name, const char* type = "Generic");

 private:
  testsupport::ScopedTempDir m_dir;
  QorPtr<IArchive> m_archive;
  QorPtr<IZmlDocument> m_document;
};

// The element's toolkit window, counted.
QorPtr<IWindow> WindowOf(IElement* element);
// Waits until the window's native window exists and the server shows it; its id, 0 on time-out.
unsigned long WaitUntilShown(IElement* top);
// Waits until the server shows the colour (0xRRGGBB) at (x, y) of the window.
bool WaitUntilShowing(unsigned long window, int x, int y, uint32_t rgb);
// How often what occurs in text.
size_t Count(const std::string& text, const std::string& what);
// Detaches a window tree's top element and waits until its window's thread has ended.
void Close(IElement* top);
// Runs a call on the window's own thread and waits for it.
void OnWindowThread(IWindow* window, const std::function<void()>& work);

// The element's script object (not counted), or null.
IScriptObject* ScriptOf(IElement* element);
// Runs the script with the window's script object as "this"; the result's text (an array as
// {a,b}), or "(failed)" when the script failed.
std::string RunScript(IElement* window, const std::string& script);

// Scripts and the answers RunScript must give, in order.
struct ScriptAnswer {
  const char* script;
  const char* answer;
};
// Opens the skin's window "main", runs each script on it in turn and expects its answer; closes
// the window.
void ExpectAnswers(Skin& skin, std::initializer_list<ScriptAnswer> cases);

// Scripts, the answers RunScript must give and the report each must leave on the console ("": no
// error report; null: not looked at).
struct ScriptReport {
  const char* script;
  const char* answer;
  const char* report;
};
// Runs each script on the window in turn and expects its answer and report.
void ExpectReports(IElement* window, std::initializer_list<ScriptReport> cases);

// The console's lines since the mark was taken, each ended by "\n".
class ConsoleLines {
 public:
  ConsoleLines();
  std::string Since() const;
  // Waits until the text appears among the lines since the mark.
  bool WaitFor(const std::string& text) const;

 private:
  int m_mark = 0;
};

// The picture compared with the reference PNG of that name beside these tests, each channel within
// tolerance; ZB2_TEST_WRITE_REFERENCES=1 writes the reference instead. The picture is also kept in
// the build tree's tests/widget_shots.
void ExpectLikeReference(const testsupport::PngPicture& picture, const std::string& name, int tolerance);
// What the server shows of the window, as a picture.
testsupport::PngPicture Screenshot(unsigned long window);

}  // namespace widgettest

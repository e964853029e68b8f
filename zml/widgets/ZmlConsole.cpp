/*
 * Shows the console log and lets the user type script commands into it. Notify drives the life
 * cycle: insertion makes the edit element for the command line, attaching listens to the log and
 * adds SetMinDisplayType to the parent's script object, and detaching undoes all three. A typed
 * line arrives in ChildNotify and goes through RunCommand, which writes echo and result to the
 * log, not to the window; the log's event then asks for a redraw and Draw reads the lines back. No
 * log line is kept here, so a new minimum level also applies to lines logged earlier.
 */
#include "zml/widgets/ZmlConsole.h"

#include "framework/foundation/QorClient.h"
#include "framework/foundation/ScriptArguments.h"
#include "framework/foundation/TextCompare.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/xml/IXmlElement.h"
#include "surface/IFont.h"
#include "surface/ISurface.h"
#include "toolkit/IToolkit.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/ZmlDrawingElement.h"
#include "zml/markup/ZmlValues.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/ScriptEngine.h"
#include "zml/script/ScriptRuntime.h"
#include "zml/widgets/ZmlMethodRows.h"
#include "zml/widgets/ZmlScriptValues.h"

namespace {

using Text = TString<unsigned short>;

constexpr uint32_t kTextPixelFlags = 0x1000F;
constexpr uint32_t kTextAlphaFlags = 0x1100;
constexpr uint32_t kFullOpacity = 256;
// The command line's placement flags and attach mode.
constexpr uint32_t kCommandLineFlags = 0x4005;
constexpr uint32_t kCommandLineAttach = 3;
// Message levels of the echo and the result. ColourOf subtracts one, so they select entries 3 and
// 4 of the colour table, color_commandtext and color_commandresult.
constexpr int kCommandText = 4;
constexpr int kCommandResult = 5;

// The property's type is checked before the cast because only the three object kinds hold a
// pointer to an object; a "font" property of another type counts as no font.
IFont* FontOf(IElement* element) {
  int32_t type = 0;
  void* value = element->GetProperty("font", &type, true, false);
  if (!value || (type != kPropertyObject && type != kPropertyCounted && type != kPropertyCountedOwned)) return nullptr;
  return static_cast<IFont*>(static_cast<IQorObject*>(value));
}

// The attribute names of the seven colours, by level.
constexpr const char* kColourAttributes[7] = {"color_debug",       "color_info",          "color_logtext",
                                              "color_commandtext", "color_commandresult", "color_warning",
                                              "color_error"};

bool IsBlank(unsigned short c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Maps the word, in either case, to a level; an unknown word is a bad argument and leaves the
// minimum as it was. "warning" gives 6, which also hides the command echoes (4) and results (5).
int SetMinDisplayTypeMethod(ScriptCallContext* context) {
  Text word;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &word) < 0) return kScriptBadArguments;
  static const struct {
    const char* word;
    int32_t level;
  } kLevels[] = {{"debug", 1}, {"info", 2}, {"warning", 6}, {"error", 7}};
  for (const auto& row : kLevels)
    if (CompareTextWithA(word, row.word, TextCase::Ignore) == 0) {
      zml_method_rows::ContextOf<ZmlConsole>(context)->SetMinDisplayType(row.level);
      return kOk;
    }
  return kScriptBadArguments;
}

// The row goes onto the parent's script object but is registered with the console as its context,
// so ContextOf yields the console and not the parent.
constexpr zml_method_rows::Row kMethods[] = {{u"SetMinDisplayType", &SetMinDisplayTypeMethod, 0}};

}  // namespace

ZmlConsole::ZmlConsole(IQorObject* outer) : ZmlWindowOf<ElementBase>(outer ? nullptr : &IID_Element, outer) {}

ZmlConsole::~ZmlConsole() { Listen(false); }

int ZmlConsole::Build() {
  const int rc = ZmlWindowOf<ElementBase>::Build(u"ZML_Window");
  if (rc != kOk) return rc;
  // A missing log does not fail the build: m_log stays null, and Listen, RunCommand and Draw each
  // test for that.
  void* log = nullptr;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_ConsoleLog, &log, nullptr) == kOk && log)
    m_log = QorPtr<IConsoleLog>(static_cast<IConsoleLog*>(log));
  Listen(true);
  return kOk;
}

void ZmlConsole::Listen(bool on) {
  // The exchange makes repeated calls harmless: Build and the attach both ask for listening, yet
  // the listener is added once, and the destructor's call does nothing after a detach.
  if (!m_log || m_listening.exchange(on) == on) return;
  m_log->AddListener(this, on);
}

void ZmlConsole::Configure(IZmlWindowDefinition* definition, IZmlInterfaceDefinition* interfaceDefinition) {
  // Back to white first, so a second configuration keeps no colour from the one before.
  for (uint32_t& colour : m_colours) colour = 0xFFFFFFFFu;
  if (!interfaceDefinition) return;
  IXmlElement* element = definition ? definition->GetPropertyElement() : nullptr;
  // Holds the shared property set until the function ends, because element may point into it
  // without a count of its own. The set is consulted only when the definition has no property
  // element.
  QorPtr<IXmlElement> named;  // the interface's property set, counted for this call
  if (!element && interfaceDefinition->FindProperty(Text(W(u"ZML_ConsoleWindow")).Chars(),
                                                    reinterpret_cast<IXmlElement**>(named.Out())) >= 0)
    element = named.Get();
  if (!element) return;
  for (int n = 0; n < 7; ++n) {
    const Text text = ZmlAttributeText(element, kColourAttributes[n]);
    // Parsed into a local, so an absent or unreadable attribute leaves that level white.
    uint32_t colour = 0;
    if (!text.IsEmpty() && ZmlParseColor(text.Chars(), &colour, element, interfaceDefinition) >= 0)
      m_colours[n] = colour;
  }
}

bool ZmlConsole::SetMinDisplayType(int32_t level) {
  if (level != 1 && level != 2 && level != 6 && level != 7) return false;
  // Relaxed order is enough, as the level guards no other data. It is stored before the redraw is
  // requested, so that the drawing finds the new value.
  m_minimum.store(level, std::memory_order_relaxed);
  HandleEvent(kEventInvalidate, 0, 0, nullptr, nullptr, 0, 0);
  return true;
}

// Runs on whichever thread wrote to the log, so it must not read lines or touch the command line
// here.
int ZmlConsole::OnConsoleEvent(int code, int, int) {
  if (code != kConsoleLinesAdded) return 0;
  HandleEvent(kEventInvalidate, 0, 0, nullptr, nullptr, 0, 0);
  return 1;
}

IScriptObject* ZmlConsole::ParentScript() {
  IElement* parent = nullptr;
  if (!GetParentElement(&parent)) return nullptr;
  QorPtr<IElement> held(parent);
  void* out = nullptr;
  if (parent->QueryInterface(IID_ScriptObject, &out, false, nullptr) != kOk) return nullptr;
  // The parent's script object lives in the parent's host, which outlives this child.
  return static_cast<IScriptObject*>(out);
}

void ZmlConsole::MakeCommandLine() {
  IFont* font = FontOf(this);
  if (!font || m_commandLine) return;
  void* made = nullptr;
  if (QorClient::CreateInstance(CLSID_Tovrin, IID_EditVariant, &made, nullptr) != kOk || !made) return;
  m_commandLine = QorPtr<IEditElement>(static_cast<IEditElement*>(made));
  // Two units of room on every side: the right and bottom margins are negative because they count
  // inward from the far edges.
  m_commandLine->SetMargins(2, 2, -2, -2);
  // A strip along the bottom, one and a half lines high, indented by a line and a half.
  const int32_t a = font->GetHeight(nullptr, 0) * 3 / 2;
  // Left counts from the parent's left edge, the other three from its right or bottom edge, hence
  // the negative offsets. With a font height of 16, a is 24 and the rectangle is 36, -30, -36, -6:
  // a strip 24 high that ends 6 above the bottom.
  ElementEvent place{};
  place.parent = Face();
  place.rect = TRect{a * 3 / 2, -a - a / 4, -(a * 3 / 2), -a / 4};
  place.fractions[0] = 0;
  place.fractions[1] = 1;
  place.fractions[2] = 1;
  place.fractions[3] = 1;
  place.flags = kCommandLineFlags;
  place.attachFlags = kCommandLineAttach;
  m_commandLine->HandleEvent(kEventAttach, 0, 0, &place, nullptr, 0, 0);
}

int32_t ZmlConsole::Notify(int32_t code, intptr_t value) {
  if (code == kNotifyInserted) {
    auto* record = reinterpret_cast<ElementEvent*>(value);
    // Set in the caller's record before the base class handles the same notification below.
    if (record) record->flags |= kFlagTransparent;
    MakeCommandLine();
  } else if (code == kNotifyAttached) {
    Listen(true);
    zml_method_rows::Register(ParentScript(), kMethods, u"/zml/help/consolewin/", this);
  } else if (code == kNotifyDetached) {
    // Log writes from other threads stop reaching this console before it may go away.
    Listen(false);
    if (IScriptObject* parent = ParentScript())
      if (auto* container = static_cast<IScriptContainer*>(parent->QueryScriptInterface(IID_ScriptContainer)))
        container->RemoveChild(Text(W(u"SetMinDisplayType")));
    // Dropping the element also clears the guard in MakeCommandLine, so a later insertion makes a
    // new one.
    m_commandLine = QorPtr<IEditElement>();
  }
  return ZmlWindowOf<ElementBase>::Notify(code, value);
}

// Blanks at both ends are cut by moving two indexes toward each other; a line of blanks alone ends
// with start equal to end and gives an empty command.
TString<unsigned short> ZmlConsole::CommandOf(const Text& typed) {
  int start = 0, end = typed.Length();
  while (start < end && IsBlank(typed[start])) ++start;
  while (end > start && IsBlank(typed[end - 1])) --end;
  Text command(typed.Chars() + start, end - start);
  // "? window" and "? window." both become "window.Help()", the stop being added only where it is
  // missing. A lone "? " was trimmed to "?" and is too short to match, and "?x" without the space
  // runs unchanged.
  if (command.Length() >= 2 && command[0] == '?' && command[1] == ' ') {
    Text path(command.Chars() + 2, command.Length() - 2);
    const bool endsWithStop = !path.IsEmpty() && path[path.Length() - 1] == '.';
    path += Text(W(endsWithStop ? u"Help()" : u".Help()"));
    command = path;
  }
  return command;
}

void ZmlConsole::RunCommand(const Text& typed) {
  ScriptEngine* engine = script_runtime::Engine();
  if (!engine || !m_log || typed.IsEmpty()) return;
  // A fixed reply that runs no script. The whole line must match, ignoring case, and it is
  // compared before trimming.
  if (CompareTextWithA(typed, "All your base", TextCase::Ignore) == 0) {
    Text echo = typed;
    echo += Text(W(u"\n"));
    m_log->Write(kCommandText, echo.Chars(), false);
    m_log->Write(kCommandResult, Text(W(u" ARE BELONG TO US\n")).Chars(), true);
    return;
  }
  // The echo shows the command after trimming and help expansion, so the log records what really
  // runs.
  const Text command = CommandOf(typed);
  Text echo(W(u"--> "));
  echo += command;
  echo += Text(W(u"\n"));
  m_log->Write(kCommandText, echo.Chars(), true);
  IScriptObject* result = nullptr;
  engine->Execute(command, &result, ParentScript(), nullptr, nullptr);
  // Takes over the reference Execute handed out, so each return below releases the result.
  QorPtr<IScriptObject> held(result);
  IScriptData* data = zml_values::DataOf(result);
  if (!data) return;
  Text text;
  data->GetText(text);
  // A result without text prints nothing, except an array, which is still described even when its
  // text is empty.
  if (text.IsEmpty() && !data->IsArray()) return;
  Text description;
  result->Describe(description, true, 0);
  if (description.IsEmpty() || description[description.Length() - 1] != '\n') description += Text(W(u"\n"));
  m_log->Write(kCommandResult, description.Chars(), true);
}

int32_t ZmlConsole::ChildNotify(int32_t code, IElement* child, intptr_t value) {
  // Both sides are compared as IElement pointers, since an object with several bases has a
  // different address for each. The text is read before the run and cleared after it.
  if (code == kNotifyEditEnter && m_commandLine && child == static_cast<IElement*>(m_commandLine.Get())) {
    TStringW typed;
    m_commandLine->GetText(&typed);
    RunCommand(typed);
    m_commandLine->SetText(TStringW(), false);
  }
  return ZmlWindowOf<ElementBase>::ChildNotify(code, child, value);
}

bool ZmlConsole::Draw(ISurface* target, const DrawContext*) {
  IFont* font = target ? FontOf(this) : nullptr;
  if (!font || !m_log) return false;
  TPoint size{0, 0};
  QueryInfo(kInfoContentSize, &size, sizeof size);
  return DrawLog(m_log.Get(), font, target, size, MinDisplayType(), m_colours);
}

bool ZmlConsole::DrawLog(IConsoleLog* log, IFont* font, ISurface* target, TPoint size, int32_t minimum,
                         const uint32_t (&colours)[7]) {
  int last = 0, count = 0;
  log->GetLineRange(&last, &count);
  if (count <= 0) return false;
  const int32_t lineHeight = font->GetHeight(nullptr, 0);
  // With a height of 200 and lines of 16, drawing starts at 168. A line that wraps to 32 takes 136
  // to 168, and the next older one must end at 136.
  int32_t y = size.y - 2 * lineHeight;
  bool drew = false;
  // Numbers run down from the newest: last 50 and count 3 visit 50, 49 and 48. The loop also ends
  // once y reaches the top, so a long log costs only the lines that fit, plus those filtered out
  // on the way.
  for (int number = last; y > 0 && number > last - count; --number) {
    Text line;
    int level = 0;
    log->GetLine(line, number, &level);
    if (level < minimum) continue;
    const int32_t height = font->MeasureHeight(size.x, line.Chars(), line.Length());
    const int32_t top = y - height;
    const TRect shown{0, top, size.x, y};
    if (target->ClipIntersects(&shown, false)) {
      const TRect into{0, top, size.x, top + size.y};
      TextSize drawn{0, 0};
      font->DrawText(&drawn, target, line.Chars(), line.Length(), &into, 0, kTextPixelFlags, kTextAlphaFlags,
                     ColourOf(colours, level), kFullOpacity);
      drew = true;
    }
    // Moves up even when the line lay outside the clip, otherwise the older lines would shift
    // during a partial redraw.
    y = top;
  }
  return drew;
}

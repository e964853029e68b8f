/*
 * Carries out a script's request for a child window. CreateWindow unpacks the arguments into a
 * Request, takes the interface definition found from the calling window, lets FromSettingsPage
 * replace it when a factory ID was passed, then resolves the type name and has the definition
 * build the window tree. Failures leave by three routes: a result text with a successful call, a
 * reported script error, or a bare failure code.
 */
#include "zml/widgets/ZmlWindowCreation.h"

#include "audio/system/contract/ISettingsPage.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/ScriptArguments.h"
#include "ioworks/archives/IMemoryArchive.h"
#include "zml/IZmlModule.h"
#include "zml/markup/IZmlDocument.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/IZmlWindowLink.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/widgets/ZmlScriptValues.h"
#include "zml/widgets/ZmlWidgetTexts.h"
#include "zml/widgets/ZmlWindow.h"
#include "zml/widgets/ZmlWindowMethods.h"

namespace zml_window_creation {

namespace {

using Text = TString<unsigned short>;
using zml_values::Format;
using zml_values::SetResult;

// The initial values stand for the optional arguments a script leaves out, so they are the
// method's defaults and not mere initialisation.
struct Request {
  Text type;
  Text name;
  Text placementName;
  int32_t rect[4] = {0, 0, 0, 0};
  double alignment[4] = {0, 0, 0, 0};
  bool flag1 = true;
  int32_t flags = 0;
  bool flag2 = true;
  int32_t value = 0;
  bool flag3 = true;
  Guid factory{};
};

// Returns the code for an error already reported, so a caller can report and leave in one
// statement.
int Report(const ScriptCallContext* context, const Text& message) {
  ReportScriptError(context, message);
  return kScriptReported;
}

Text FormatText(const char* format, const Text& argument) {
  TString<char> narrow(argument);
  return Format(format, narrow.Chars());
}

// The interface of the window's top: the property "ZML_IfaceDefObj" found upward, counted.
QorPtr<IZmlInterfaceDefinition> InterfaceOf(ZmlWindowCore* window) {
  // The property arrives as an untyped pointer, so its type tag decides whether it may be treated
  // as an object. The cast goes through IQorObject first because that is the type the pointer
  // stands for.
  int32_t type = 0;
  void* value = window->Face()->GetProperty(kZmlInterfaceProperty, &type, true, true);
  if (!value) return QorPtr<IZmlInterfaceDefinition>();
  if (type != kPropertyCounted && type != kPropertyCountedOwned) return QorPtr<IZmlInterfaceDefinition>();
  return QorPtr<IZmlInterfaceDefinition>(static_cast<IZmlInterfaceDefinition*>(static_cast<IQorObject*>(value)));
}

// Step 2: the settings page's dialog interface in place of the window's. kOk with *into replaced,
// or what the method answers (the result set, or an error reported).
int FromSettingsPage(const ScriptCallContext* context, const Guid& factory, QorPtr<IZmlInterfaceDefinition>* into) {
  void* made = nullptr;
  if (QorClient::CreateInstance(factory, IID_SettingsPage, &made, nullptr) != kOk || !made) {
    SetResult(context, zml_texts::kNoSuchFactory);
    return 1;
  }
  QorPtr<ISettingsPage> page(static_cast<ISettingsPage*>(made));
  SettingsPageRecord record{nullptr, TString<char>(), Text(), Text()};
  if (!page->GetPage(&record) || !record.archive) {
    SetResult(context, zml_texts::kNoDialogSource);
    return 1;
  }
  QorPtr<IMemoryArchive> archive(record.archive);
  // Cleared so that the check after the next CreateInstance cannot pass on the page pointer left
  // from the first one.
  made = nullptr;
  if (QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ZmlDocument, &made, nullptr) != kOk || !made)
    return Report(context, Text(TString<char>(zml_texts::kDocumentNotMade)));
  QorPtr<IZmlDocument> document(static_cast<IZmlDocument*>(made));
  ParseOptions options;
  // The window's interface, when there is one, supplies the parse options and is also handed to
  // the load as its context. The document therefore has to be loaded before *into is replaced
  // below.
  if (*into) (*into)->GetParseOptions(options);
  Text error;
  if (document->LoadFromPackage(archive.Get(), record.entryName.Chars(), &options, &error, into->Get()) != kOk)
    return Report(context, FormatText(zml_texts::kDialogNotLoaded, error));
  IZmlInterfaceDefinition* found = nullptr;
  if (document->FindInterface(record.uniqueName.Chars(), &found) != kOk || !found)
    return Report(context, FormatText(zml_texts::kNoDialogNamed, record.uniqueName));
  *into = QorPtr<IZmlInterfaceDefinition>(found);
  return kOk;
}

}  // namespace

int CreateWindow(ScriptCallContext* context) {
  Request r;
  // Each array counts as one argument, so a full call gives 3 texts + 2 arrays + 6 optional values
  // = 11. That is how the test for 11 below knows that a factory ID was passed.
  const int given =
      UnpackScriptArguments(context, ZB_SCRIPT_ARGS("WWW4I4Dbibibm"), &r.type, &r.name, &r.placementName, r.rect,
                            r.alignment, &r.flag1, &r.flags, &r.flag2, &r.value, &r.flag3, &r.factory);
  if (given < 0 || r.name.IsEmpty()) return kScriptBadArguments;
  auto* window = reinterpret_cast<ZmlWindowCore*>(context->context);
  if (!window->HasElement()) return zml_window_methods::kScriptQuietFailure;
  QorPtr<IZmlInterfaceDefinition> definitions = InterfaceOf(window);
  if (given == 11) {
    const int rc = FromSettingsPage(context, r.factory, &definitions);
    // A positive code means the answer text is already set, so the script call itself succeeds; a
    // negative one is passed on as the failure.
    if (rc != kOk) return rc < 0 ? rc : kOk;
  }
  // Tested after the settings page step, because a page can supply an interface to a window that
  // has none.
  if (!definitions) return zml_window_methods::kScriptQuietFailure;
  Guid type{};
  if (definitions->FindWindowType(r.type.Chars(), &type) < 0)
    return Report(context, FormatText(zml_texts::kNoWindowType, r.type));
  const TRect rect{r.rect[0], r.rect[1], r.rect[2], r.rect[3]};
  const TRectF alignment{r.alignment[0], r.alignment[1], r.alignment[2], r.alignment[3]};
  // With flag1 true and flags 4 the word is 5. A false flag1 does not clear bit 0 if flags already
  // carries it: false with flags 1 still gives 1.
  const uint32_t flags = (r.flag1 ? 1u : 0u) | static_cast<uint32_t>(r.flags);
  IElement* made = nullptr;
  const int rc =
      definitions->CreateWindowTree(type, type, r.name.Chars(), r.placementName.Chars(), window->Face(), nullptr, &made,
                                    &rect, &alignment, flags, r.value, r.flag2 ? 7u : 3u, 0, nullptr, false, nullptr);
  if (rc != kOk || !made) {
    SetResult(context, zml_texts::kCreateFailed);
    return kOk;
  }
  // Holds the returned reference until the method ends; the script receives a text, not the new
  // window.
  QorPtr<IElement> child(made);
  SetResult(context, zml_texts::kCreateSuccess);
  return kOk;
}

}  // namespace zml_window_creation

/*
 * Turns a file-drop notification into a queue request on the GUI object; other codes, a null
 * record and a drop without files return before that object is asked for.
 */
#include "gui/windows/InterfaceWindowEvents.h"

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "gui/IQuarnGui.h"
#include "toolkit/IElement.h"

namespace gui {

void HandleInterfaceWindowNotify(int32_t code, intptr_t value) {
  if (code != kNotifyFilesDropped || !value) return;
  const DropRecord& drop = *reinterpret_cast<const DropRecord*>(value);
  if (!drop.files || drop.files->Count() == 0) return;
  QorPtr<IQuarnGui> gui;
  if (QorClient::CreateInstance(CLSID_Zimbrel2, IID_QuarnGui, gui.Out(), nullptr) != kOk || !gui) return;
  // The result of GetAddFileFlags is not checked, so 0 stands if it writes nothing.
  uint32_t flags = 0;
  gui->GetAddFileFlags(&flags);
  StringArrayW files;
  for (int i = 0; i < drop.files->Count(); ++i) files.Append((*drop.files)[i]);
  gui->QueueFiles(W(u"default"), files, flags, false);
}

}  // namespace gui

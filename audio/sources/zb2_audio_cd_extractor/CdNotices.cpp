#include "audio/sources/zb2_audio_cd_extractor/CdNotices.h"

#include <cstdio>
#include <string>

#include "framework/foundation/QorClient.h"
#include "framework/foundation/TString.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/log/IConsoleLog.h"

namespace {

// The console log's levels of these notices.
constexpr int kLevelWarning = 6;
constexpr int kLevelError = 7;

void Notice(int level, const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  IConsoleLog* log = nullptr;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_ConsoleLog, reinterpret_cast<void**>(&log), nullptr) != 0 ||
      !log)
    return;
  TString<unsigned short> line;
  line.AssignA(text.c_str());
  line.Assign(W(u"\n"), -1, false);
  log->Write(level, line.Chars(), true);
  log->Release();
}

}  // namespace

void ShowCdMessage(NoticeIcon icon, const char* caption, const char* const* lines, int count) {
  std::string text = std::string(caption) + ":";
  for (int i = 0; i < count; ++i) text += std::string(" ") + lines[i];
  Notice(icon == NoticeIcon::kError ? kLevelError : kLevelWarning, text);
}

void CdTrayBeep(bool locking) {
  Notice(kLevelWarning,
         locking ? "CDRaw: the drive's tray could not be locked" : "CDRaw: the drive's tray could not be unlocked");
}

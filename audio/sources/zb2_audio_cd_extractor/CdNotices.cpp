/*
 * Both entry points build one complete text and pass it to Notice, which writes it to standard
 * error first and then to the console log.
 */
#include "audio/sources/zb2_audio_cd_extractor/CdNotices.h"

#include <cstdio>
#include <string>

#include "framework/foundation/ConsoleLine.h"

namespace {

void Notice(int level, const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  WriteConsoleLine(level, text);
}

}  // namespace

void ShowCdMessage(NoticeIcon icon, const char* caption, const char* const* lines, int count) {
  std::string text = std::string(caption) + ":";
  // The space goes before each line: caption "A" with "b" and "c" gives "A: b c".
  for (int i = 0; i < count; ++i) text += std::string(" ") + lines[i];
  Notice(icon == NoticeIcon::kError ? kConsoleError : kConsoleWarning, text);
}

void CdTrayBeep(bool locking) {
  Notice(kConsoleWarning,
         locking ? "CDRaw: the drive's tray could not be locked" : "CDRaw: the drive's tray could not be unlocked");
}

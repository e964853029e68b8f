#include "audio/outputs/diskwriter/WriterNaming.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "audio/system/contract/IFileTypes.h"
#include "audio/system/contract/IModuleProperties.h"
#include "audio/system/modulebase/AudioModule.h"
#include "core/mediacore/IMediaCore.h"
#include "core/player/IChainOwner.h"
#include "core/player/IPlayer.h"
#include "core/titleformat/IPlayerHelper.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/ConsoleLine.h"
#include "framework/foundation/PathUtils.h"
#include "framework/foundation/QorClient.h"
#include "platform/SpecialFolders.h"

namespace {

using Text = TString<unsigned short>;

// How many numbered names are tried before giving up on a title.
constexpr int kMaxSuffix = 9999;
// Below the user's data folder: where a file goes that its own folder cannot take.
constexpr char kFallbackFolder[] = "/Team Zimbrel";

std::string Utf8(const Text& text) {
  TString<char> narrow(text);
  return narrow.Chars();
}

bool Allowed(unsigned short c) {
  if (c >= 128) return true;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  for (const char* p = "$%'-_@{}~`!#() ."; *p; ++p)
    if (c == static_cast<unsigned char>(*p)) return true;
  return false;
}

// Whether a file can be made in the folder: one is made and removed again.
bool CanWriteInto(const std::string& folder) {
  if (folder.empty() || platform::PathKind(folder.c_str()) != platform::kPathDirectory) return false;
  platform::NativeFile probe;
  std::string path;
  if (!platform::CreateUniqueFile(folder, ".zb2-write-test-", &probe, &path)) return false;
  probe.Close();
  platform::DeletePath(path.c_str());
  return true;
}

// The title information of what the chain plays, from its owner.
bool ChainTitleInfo(IAudioChain* chain, PlayerStatus* status) {
  void* face = nullptr;
  if (!chain || chain->QueryInterface(IID_ChainOwner, &face, false, nullptr) < 0 || !face) return false;
  IPlayer* player = static_cast<IChainOwner*>(face)->GetOwner();
  return player && player->GetChainInfo(status, chain) >= 0;
}

// The first "*." pattern of the first module of the chain that has one
// (the chain's modules are not counted for the walk).
Text ModuleExtension(IAudioChain* chain) {
  IAudioModule* module = nullptr;
  while (chain->GetNextModule(&module) >= 0 && module) {
    IFileTypes* types = ModuleFace<IFileTypes>(module, IID_FileTypes);
    if (!types) continue;
    FileTypeList list;
    types->GetFileTypes(&list);
    for (const FileTypeEntry& e : list) {
      const Text& p = e.pattern;
      if (p.Length() > 2 && p[0] == '*' && p[1] == '.') return p.Mid(1);
    }
  }
  return Text();
}

// A line of the writers on the console log.
void SavingStreamsLine(int level, const std::string& text) { WriteConsoleLine(level, "Saving streams: " + text); }

// The folder for a new file: the one asked for, made owner-only (with every missing folder above it)
// when it is not there, which is told on the console log.
bool Ready(const std::string& folder) {
  if (folder.empty()) return false;
  if (platform::PathKind(folder.c_str()) != platform::kPathMissing) return true;
  if (!platform::MakePrivateFolders(folder.c_str())) return false;
  SavingStreamsLine(kConsoleInfo, "the folder " + folder + " did not exist; it was made, for its owner only");
  return true;
}

// The name and extension in the folder, created anew: an existing file is never replaced, the new
// one numbered instead. False when none can be made there.
bool CreateIn(const std::string& folder, const std::string& name, const std::string& ext, platform::NativeFile* file,
              std::string* path) {
  const std::string stem = folder + "/" + name;
  for (int n = 0; n <= kMaxSuffix; ++n) {
    std::string candidate = n == 0 ? stem + ext : stem + " (" + std::to_string(n) + ")" + ext;
    if (file->Open(candidate.c_str(), platform::kFileWrite | platform::kFileRead, platform::FileCreate::CreateNew,
                   platform::FileHint::Sequential)) {
      *path = candidate;
      return true;
    }
    if (platform::PathKind(candidate.c_str()) == platform::kPathMissing) return false;  // not there, yet refused
  }
  return false;
}

}  // namespace

WriterSettings::WriterSettings() {
  nameFormat = Text(W(kDefaultNameFormat));
  destPath.AssignA(platform::DesktopDir().c_str());
}

int WriterSettings::SetDestPath(const unsigned short* path) {
  if (!path) return kErrInvalidParameter;
  Text text(path);
  if (!CanWriteInto(Utf8(text))) return kErrOutOfRange;
  destPath = text;
  return kOk;
}

int WriterSettings::Load(IPrefs* prefs) {
  if (!prefs) return kErrInvalidParameter;
  Text text;
  if (prefs->GetStringW(W(u"destpath"), text) == kOk) destPath = text;
  if (prefs->GetStringW(W(u"destnameformat"), text) == kOk) nameFormat = text;
  bool on = intoSourceDir;
  if (prefs->GetBool(W(u"writeintosourcedir"), on) == kOk) intoSourceDir = on;
  return kOk;
}

int WriterSettings::Save(IPrefs* prefs) const {
  if (!prefs) return kErrInvalidParameter;
  prefs->SetStringW(W(u"destpath"), destPath);
  prefs->SetStringW(W(u"destnameformat"), nameFormat);
  prefs->SetBool(W(u"writeintosourcedir"), intoSourceDir);
  return kOk;
}

Text CleanFileName(const Text& name, bool replaceSpaces) {
  std::vector<unsigned short> c(name.Chars(), name.Chars() + name.Length());
  bool onlyStops = true;
  for (unsigned short& ch : c) {
    if (replaceSpaces && ch == ' ') ch = '_';
    if (!Allowed(ch)) ch = '-';
    onlyStops = onlyStops && ch == '.';
  }
  // "." and ".." name folders, never files.
  if (onlyStops)
    for (unsigned short& ch : c) ch = '-';
  Text out;
  if (!c.empty()) out.AssignW(c.data(), int(c.size()));
  return out;
}

std::string SourceFolderOf(const Text& url) {
  std::string path = Utf8(url.Mid(7));
  size_t last = path.find_last_of("\\/");
  if (last == std::string::npos || last == 0) return last == 0 ? std::string() : std::string(".");
  return path.substr(0, last);
}

bool OpenOutputFile(IAudioChain* chain, const WriterSettings& settings, const char* extension,
                    platform::NativeFile* file, std::string* path) {
  PlayerStatus status;
  if (!ChainTitleInfo(chain, &status)) return false;
  IPlayerHelper* helper = nullptr;
  if (QorClient::CreateInstance(CLSID_MediaCore, KIND_PlayerHelperScriptObject, reinterpret_cast<void**>(&helper),
                                nullptr) < 0 ||
      !helper)
    return false;
  Text name;
  helper->GetTitleString(&name, settings.nameFormat, status);
  helper->Release();
  name = CleanFileName(name, settings.replaceSpaces);
  if (name.IsEmpty()) return false;

  std::string folder = Utf8(settings.destPath);
  if (settings.intoSourceDir) {
    // The chain's "URL" is its reader's.
    IAudioModule* reader = nullptr;
    IModuleProperties* props = nullptr;
    Text url;
    if (chain->GetNextModule(&reader) >= 0 &&
        (props = ModuleFace<IModuleProperties>(reader, IID_ModuleProperties)) != nullptr &&
        props->GetString(W(u"URL"), &url) >= 0 && url.Length() >= 7 &&
        CompareTextW(url.Chars(), W(u"file://"), false, 7) == 0)
      folder = SourceFolderOf(url);
  }
  const std::string ext = extension ? extension : Utf8(ModuleExtension(chain));
  const std::string file8 = Utf8(name);
  if (Ready(folder) && CreateIn(folder, file8, ext, file, path)) return true;
  // Where the folder cannot be had (none set, not made, not writable): the program's folder in the
  // user's data folder.
  const std::string asked = folder.empty() ? std::string("no folder") : folder;
  const std::string data = platform::UserDataDir();
  const std::string fallback = data.empty() ? data : data + kFallbackFolder;
  if (!fallback.empty() && fallback != folder && platform::MakePrivateFolders(fallback.c_str()) &&
      CreateIn(fallback, file8, ext, file, path)) {
    SavingStreamsLine(kConsoleWarning, "no file can be made in " + asked + "; " + *path + " is written instead");
    return true;
  }
  SavingStreamsLine(kConsoleError, "no file can be made in " + asked + " nor in the user's data folder; " + file8 +
                                       ext + " is not saved");
  return false;
}

void ReportWriteFailure(const std::string& path) {
  SavingStreamsLine(kConsoleError, "writing " + path + " failed (is the disk full?); the rest of it is not saved");
}

double ChainSeconds(IAudioChain* chain, IAudioModule* self, const char16_t* name) {
  if (!chain) return 0;
  IAudioModule* module = nullptr;
  while (chain->GetNextModule(&module) >= 0 && module && module != self) {
    IAudioModule* next = module;
    if (chain->GetNextModule(&next) < 0) break;  // the endpoint is not asked
    IModuleProperties* props = ModuleFace<IModuleProperties>(module, IID_ModuleProperties);
    double seconds = 0;
    if (props && props->GetDouble(W(name), &seconds) >= 0) return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
  }
  return 0;
}

int ScoreUpstreamFormats(IAudioOutputPin* upstream, WriterFormatRule rule, uint32_t* s1, uint32_t* s2) {
  *s1 = *s2 = 0;
  if (!upstream) return kErrInvalidParameter;
  AudioFormatList offered;
  int rc = upstream->GetFormats(&offered);
  bool fits = false;
  for (AudioFormat* f : offered) {
    fits = fits || (f && rule(f));
    if (f) f->Release();
  }
  if (rc < 0) return rc;
  if (fits) {
    *s1 = 100;
    *s2 = 1;
  }
  return kOk;
}

int FilterUpstreamFormats(IAudioOutputPin* upstream, WriterFormatRule rule, AudioFormatList* list) {
  if (!upstream) return kErrNotInitialized;
  AudioFormatList offered;
  int rc = upstream->GetFormats(&offered);
  for (AudioFormat* f : offered) {
    if (rc >= 0 && f && rule(f) && list->Append(f)) continue;
    if (f) f->Release();
  }
  return rc;
}

// The dialog methods of ":zimbrel": OpenFiles (the files queued to a playlist), SavePlaylistFile
// (a playlist written by the loader of the chosen filter), and the remembered addresses of the
// open-URL panel. The dialogs are the toolkit's; each runs modal on the calling script's thread.
#include <algorithm>
#include <string>

#include "core/playlistfiles/IPlaylistLoaderManager.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/ScriptArguments.h"
#include "framework/foundation/TFile.h"
#include "framework/foundation/TextCompare.h"
#include "gui/app/DialogMethods.h"
#include "gui/app/GuiServices.h"
#include "gui/app/PlayerContext.h"
#include "gui/app/QuarnGui.h"
#include "ioworks/prefs/IPrefs.h"
#include "platform/File.h"
#include "toolkit/IFileDialogs.h"
#include "toolkit/IToolkit.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/IScriptObject.h"

namespace gui {

namespace {

using Text = TString<unsigned short>;

constexpr char16_t kUrlCount[] = u"NumURLs";

QorPtr<IPrefs> OpenSection(const char16_t* path) {
  QorPtr<IPrefs> prefs;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, prefs.Out(), nullptr) != kOk || !prefs ||
      prefs->OpenSection(W(path), true) < 0)
    return QorPtr<IPrefs>();
  return prefs;
}

// The text before the last '/' or '\'; "." without one.
Text DirectoryOf(const Text& path) {
  for (int i = path.Length(); i-- > 0;)
    if (path[i] == '/' || path[i] == '\\') return path.Mid(0, i);
  return Text(W(u"."));
}

void ReportTo(const ScriptCallContext* context, const char16_t* message) {
  QuarnGui::ReportScriptError(context, W(message));
}

// The playlist a script names by its object's handle text (":zimbrel.playlists.default").
QorPtr<IPlaylist> NamedPlaylist(const ScriptCallContext* context, const Text& handle) {
  QorPtr<IPlaylist> playlist;
  QorPtr<IScriptEngine> engine = CallEngine(context);
  QorPtr<IScriptObject> object;
  if (!engine || !engine->LookupObject(handle, OutPtr(object)) || !object) return playlist;
  object->QueryInterface(IID_Playlist, playlist.Out(), true, nullptr);
  return playlist;
}

// The dialog position kept in a section: exactly two numbers.
void ReadPosition(IPrefs* section, double* x, double* y) {
  TArray<double> position;
  if (section->GetDoubleList(W(u"lastposition"), position) == kOk && position.Count() == 2) {
    *x = position[0];
    *y = position[1];
  }
}

void WritePosition(IPrefs* section, double x, double y) {
  TArray<double> position;
  position.Append(x);
  position.Append(y);
  section->SetDoubleList(W(u"lastposition"), position);
}

}  // namespace

Text SavePathWithExtension(const Text& path, const Text& pattern) {
  // Only the file's own name decides: a folder whose name holds a dot does not give it one.
  int start = 0;
  for (int i = 0; i < path.Length(); ++i)
    if (path[i] == '/' || path[i] == '\\') start = i + 1;
  const Text name = path.Mid(start);
  bool dotted = false;
  for (int i = 0; i < name.Length(); ++i) dotted = dotted || name[i] == '.';
  if (dotted || CompareTextWithA(pattern, "*.", TextCase::Exact, 2) != 0) return path;
  Text extended = path;
  extended += pattern.Mid(1);
  return extended;
}

Text WithoutCredentials(const Text& url) {
  // "scheme://user:password@host/..." keeps its scheme and what follows the '@' of the authority.
  int scheme = -1;
  for (int i = 0; i + 2 < url.Length(); ++i)
    if (url[i] == ':' && url[i + 1] == '/' && url[i + 2] == '/') {
      scheme = i + 3;
      break;
    }
  if (scheme < 0) return url;
  int end = url.Length();
  for (int i = scheme; i < url.Length(); ++i)
    if (url[i] == '/' || url[i] == '?' || url[i] == '#') {
      end = i;
      break;
    }
  int at = -1;
  for (int i = scheme; i < end; ++i)
    if (url[i] == '@') at = i;
  if (at < 0) return url;
  Text clean = url.Mid(0, scheme);
  clean += url.Mid(at + 1);
  return clean;
}

std::vector<Text> RememberedUrls() {
  std::vector<Text> urls;
  QorPtr<IPrefs> player = OpenSection(u"zimbrel/player");
  if (!player) return urls;
  player->EnsureHex(W(kUrlCount), 0, 0, 0xFFFFFFFFu);
  uint32_t count = 0;
  player->GetHex(W(kUrlCount), count);
  for (uint32_t i = 0; i < count; ++i) {
    Text name, url;
    name.Format(W(u"url_%u"), i);
    if (player->GetStringW(name.Chars(), url) == kOk && !url.IsEmpty()) urls.push_back(url);
  }
  return urls;
}

void OpenUrl(QuarnGui& gui, const Text& typed) {
  if (typed.IsEmpty()) return;
  // What is kept and queued carries no user name or password.
  const Text url = WithoutCredentials(typed);
  std::vector<Text> urls{url};
  for (const Text& kept : RememberedUrls())
    if (kept != url) urls.push_back(kept);
  if (QorPtr<IPrefs> player = OpenSection(u"zimbrel/player")) {
    player->SetHex(W(kUrlCount), static_cast<uint32_t>(urls.size()));
    for (size_t i = 0; i < urls.size(); ++i) {
      Text name;
      name.Format(W(u"url_%u"), static_cast<unsigned>(i));
      player->SetStringW(name.Chars(), urls[i]);
    }
  }
  uint32_t flags = 0;
  gui.GetAddFileFlags(&flags);
  StringArrayW files;
  files.Append(url);
  gui.QueueFiles(W(u"default"), files, flags, false);
}

int OpenFilesMethod(ScriptCallContext* context) {
  QuarnGui& gui = *reinterpret_cast<QuarnGui*>(context->context);
  GuiServices& services = QuarnGui::ServicesFor(context);
  Text playlist(W(u"default"));
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("w"), &playlist) < 0) return kScriptBadArguments;
  QorPtr<IOpenFileDialog> dialog;
  QorPtr<IPrefs> section = OpenSection(u"zimbrel/player/filedialogue");
  if (QorClient::CreateInstance(CLSID_Tovrin, IID_OpenFileDialog, dialog.Out(), nullptr) != kOk || !dialog || !section)
    return -2;
  dialog->SetMultiSelect(true);
  section->EnsureStringW(W(u"lastdirectory"), Text());
  section->EnsureLong(W(u"lastfilter"), 0, INT32_MIN, INT32_MAX);
  Text folder;
  if (section->GetStringW(W(u"lastdirectory"), folder) == kOk && !folder.IsEmpty()) dialog->SetInitialDirectory(folder);
  int32_t filter = 0;
  if (section->GetLong(W(u"lastfilter"), filter) == kOk && filter >= 0) dialog->SetFilterIndex(filter);
  double x = 0.5, y = 0.5;
  ReadPosition(section.Get(), &x, &y);
  dialog->SetPosition(x, y);
  // The filters: every type of the default player, types of one description on one line, all
  // of them first.
  QorPtr<IPlayer> player;
  TArray<TStringW> pairs;
  if (services.player && services.player->GetPlayer(&player, Text()) >= 0 && player) {
    FileTypeList types;
    player->GetFileTypes(&types);
    std::vector<Text> all;
    std::vector<std::pair<Text, std::vector<Text>>> lines;
    for (int i = 0; i < types.Count(); ++i) {
      const FileTypeEntry& type = types[i];
      if (std::find(all.begin(), all.end(), type.pattern) == all.end()) all.push_back(type.pattern);
      const TString<char> description(type.description);
      auto line = std::find_if(lines.begin(), lines.end(), [&](const auto& l) {
        return CompareTextWithA(l.first, description.Chars(), TextCase::Ignore) == 0;
      });
      if (line == lines.end()) line = lines.insert(lines.end(), {type.description, {}});
      line->second.push_back(type.pattern);
    }
    auto join = [](const std::vector<Text>& parts, const char16_t* separator) {
      Text joined;
      for (size_t i = 0; i < parts.size(); ++i) {
        if (i) joined += W(separator);
        joined += parts[i];
      }
      return joined;
    };
    Text first;
    first.Format(W(u"All audio files (%s)"), join(all, u";").Chars());
    pairs.Append(first);
    pairs.Append(join(all, u";"));
    for (const auto& line : lines) {
      Text shown;
      shown.Format(W(u"%s (%s)"), line.first.Chars(), join(line.second, u", ").Chars());
      pairs.Append(shown);
      pairs.Append(join(line.second, u";"));
    }
    dialog->SetFilters(&pairs);
  }
  TArray<TStringW> chosen;
  const bool picked = dialog->Show(&chosen);
  dialog->GetPosition(&x, &y);
  WritePosition(section.Get(), x, y);
  if (!picked || chosen.Count() == 0) return kOk;
  section->SetStringW(W(u"lastdirectory"), DirectoryOf(chosen[0]));
  section->SetLong(W(u"lastfilter"), dialog->GetFilterIndex());
  StringArrayW files;
  for (int i = 0; i < chosen.Count(); ++i) files.Append(chosen[i]);
  uint32_t flags = 0;
  gui.GetAddFileFlags(&flags);
  gui.QueueFiles(playlist.Chars(), files, flags, false);
  return kOk;
}

int SavePlaylistFileMethod(ScriptCallContext* context) {
  Text handle(W(u"default"));
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("w"), &handle) < 0) return kScriptBadArguments;
  QorPtr<IPlaylist> playlist = NamedPlaylist(context, handle);
  if (!playlist) {
    ReportTo(context, u"Playlist given to save was not valid.\n");
    return kScriptReported;
  }
  QorPtr<ISaveFileDialog> dialog;
  QorPtr<IPrefs> section = OpenSection(u"zimbrel/playlists");
  QorPtr<IPlaylistLoaderManager> loaders;
  if (QorClient::CreateInstance(CLSID_Tovrin, IID_SaveFileDialog, dialog.Out(), nullptr) != kOk || !dialog ||
      !section ||
      QorClient::CreateInstance(CLSID_MediaCore, IID_PlaylistLoaderManager, loaders.Out(), nullptr) != kOk || !loaders)
    return -2;
  section->EnsureStringW(W(u"lastdirectory"), Text());
  Text folder;
  if (section->GetStringW(W(u"lastdirectory"), folder) == kOk && !folder.IsEmpty()) dialog->SetInitialDirectory(folder);
  int32_t filter = 0;
  if (section->GetLong(W(u"lastsavefilter"), filter) == kOk && filter >= 0) dialog->SetFilterIndex(filter);
  // One filter per loader's type, in the order of their numbers.
  TArray<LoaderTableEntry> table;
  loaders->GetLoaderTable(&table);
  std::vector<const LoaderTableEntry*> rows;
  for (int i = 0; i < table.Count(); ++i) rows.push_back(&table[i]);
  std::stable_sort(rows.begin(), rows.end(), [](auto a, auto b) { return a->priority < b->priority; });
  TArray<TStringW> pairs;
  for (const LoaderTableEntry* row : rows) {
    Text shown, description;
    description.AssignA(row->description.Chars());
    shown.Format(W(u"%s (%s)"), description.Chars(), row->pattern.Chars());
    pairs.Append(shown);
    pairs.Append(row->pattern);
  }
  dialog->SetFilters(&pairs);
  Text path;
  const bool picked = dialog->Show(&path) && !path.IsEmpty();
  const int32_t chosen = dialog->GetFilterIndex();
  int result = kOk;
  if (picked) {
    section->SetStringW(W(u"lastdirectory"), DirectoryOf(path));
    section->SetLong(W(u"lastsavefilter"), chosen);
    if (chosen >= 0 && chosen < static_cast<int32_t>(rows.size())) {
      const LoaderTableEntry& row = *rows[static_cast<size_t>(chosen)];
      path = SavePathWithExtension(path, row.pattern);
      // Written beside its place and moved over it once whole: a failed write leaves what was there.
      const TString<char> target(path);
      const std::string temporary = std::string(target.Chars()) + ".tmp";
      TFile file;
      Text temporaryWide;
      temporaryWide.AssignA(temporary.c_str());
      bool written = false;
      if (file.Open(temporaryWide.Chars(), kFileModeRead | kFileModeWrite | kFileModeCreateAlways)) {
        written = row.loader->WriteFromPlaylist(&file, playlist.Get(), true, true) >= 0;
        file.Close();
      }
      if (!written || !platform::MovePath(temporary.c_str(), target.Chars(), true)) {
        platform::DeletePath(temporary.c_str());
        Text message;
        message.Format(W(u"Unable to save the playlist to \"%s\".\n"), path.Chars());
        QuarnGui::ReportScriptError(context, message.Chars());
        result = kScriptReported;
      }
    }
  }
  for (int i = 0; i < table.Count(); ++i)
    if (table[i].loader) table[i].loader->Release();
  return result;
}

}  // namespace gui

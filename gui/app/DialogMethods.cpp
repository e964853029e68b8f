// The dialog methods of ":zimbrel": OpenFiles (the files queued to a playlist), SavePlaylistFile
// (a playlist written by the loader of the chosen filter), and the remembered addresses of the
// open-URL panel. The dialogs are the toolkit's; each runs modal on the calling script's thread.
#include <algorithm>
#include <string>

#include "core/managers/IPlaylistManager.h"
#include "core/playlistfiles/IPlaylistLoaderManager.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/ScriptArguments.h"
#include "framework/foundation/TFile.h"
#include "framework/foundation/TextCompare.h"
#include "gui/app/DialogMethods.h"
#include "gui/app/GuiServices.h"
#include "gui/app/OpenUrlPanel.h"
#include "gui/app/PlayerContext.h"
#include "gui/app/QuarnGui.h"
#include "ioworks/prefs/IPrefs.h"
#include "platform/File.h"
#include "toolkit/IFileDialogs.h"
#include "toolkit/IToolkit.h"
#include "zml/script/IScriptData.h"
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

Text Joined(const std::vector<Text>& parts, const char16_t* separator) {
  Text joined;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) joined += W(separator);
    joined += parts[i];
  }
  return joined;
}

}  // namespace

// One file type into the filter groups: its pattern once into all, into the line of its
// description (compared without case), a new line for a new description.
void AddFileType(const Text& pattern, const Text& description, std::vector<Text>* all,
                 std::vector<std::pair<Text, std::vector<Text>>>* lines) {
  if (std::find(all->begin(), all->end(), pattern) == all->end()) all->push_back(pattern);
  const TString<char> narrow(description);
  auto line = std::find_if(lines->begin(), lines->end(), [&](const auto& l) {
    return CompareTextWithA(l.first, narrow.Chars(), TextCase::Ignore) == 0;
  });
  if (line == lines->end()) line = lines->insert(lines->end(), {description, {}});
  line->second.push_back(pattern);
}

// The filter pairs of a dialog: "<first> (<all patterns>)" with all of them, then one line per
// description with its patterns.
void AppendFilterLines(const char16_t* first, const std::vector<Text>& all,
                       const std::vector<std::pair<Text, std::vector<Text>>>& lines, TArray<TStringW>* pairs) {
  Text shownAll;
  shownAll.Format(W(first), Joined(all, u";").Chars());
  pairs->Append(shownAll);
  pairs->Append(Joined(all, u";"));
  for (const auto& line : lines) {
    Text shown;
    shown.Format(W(u"%s (%s)"), line.first.Chars(), Joined(line.second, u", ").Chars());
    pairs->Append(shown);
    pairs->Append(Joined(line.second, u";"));
  }
}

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
  Text playlist(W(u"default"));
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("w"), &playlist) < 0) return kScriptBadArguments;
  return ShowOpenFiles(*reinterpret_cast<QuarnGui*>(context->context), QuarnGui::ServicesFor(context), playlist)
             ? kOk
             : -2;
}

bool ShowOpenFiles(QuarnGui& gui, GuiServices& services, const TString<unsigned short>& playlist) {
  QorPtr<IOpenFileDialog> dialog;
  QorPtr<IPrefs> section = OpenSection(u"zimbrel/player/filedialogue");
  if (QorClient::CreateInstance(CLSID_Tovrin, IID_OpenFileDialog, dialog.Out(), nullptr) != kOk || !dialog || !section)
    return false;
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
      AddFileType(types[i].pattern, types[i].description, &all, &lines);
    }
    AppendFilterLines(u"All audio files (%s)", all, lines, &pairs);
    dialog->SetFilters(&pairs);
  }
  // The open-URL panel below the lists.
  void* panel = nullptr;
  if (HandOutElement<OpenUrlPanel, IElement>(&panel, &gui) == kOk) {
    dialog->SetExtensionArea(static_cast<IElement*>(panel), OpenUrlPanel::kHeight);
    static_cast<IElement*>(panel)->Release();  // the dialog holds it now
  }
  TArray<TStringW> chosen;
  const bool picked = dialog->Show(&chosen);
  dialog->GetPosition(&x, &y);
  WritePosition(section.Get(), x, y);
  if (!picked || chosen.Count() == 0) return true;
  section->SetStringW(W(u"lastdirectory"), DirectoryOf(chosen[0]));
  section->SetLong(W(u"lastfilter"), dialog->GetFilterIndex());
  StringArrayW files;
  for (int i = 0; i < chosen.Count(); ++i) files.Append(chosen[i]);
  uint32_t flags = 0;
  gui.GetAddFileFlags(&flags);
  gui.QueueFiles(playlist.Chars(), files, flags, false);
  return true;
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

int BrowseForFolderMethod(ScriptCallContext* context) {
  Text title, start;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("ww"), &title, &start) < 0) return kScriptBadArguments;
  QorPtr<IFolderDialog> dialog;
  if (QorClient::CreateInstance(CLSID_Tovrin, IID_FolderDialog, dialog.Out(), nullptr) != kOk || !dialog) return -2;
  dialog->SetTitle(title);
  dialog->SetInitialPath(start);
  // The folder dialog keeps its place beside the open-files dialog's.
  QorPtr<IPrefs> section = OpenSection(u"zimbrel/player/folderdialogue");
  double x = 0.5, y = 0.5;
  if (section) ReadPosition(section.Get(), &x, &y);
  dialog->SetPosition(x, y);
  Text folder;
  if (!dialog->Show(&folder)) folder = Text();
  dialog->GetPosition(&x, &y);
  if (section) WritePosition(section.Get(), x, y);
  if (IScriptData* result = static_cast<IScriptData*>(context->result->QueryScriptInterface(IID_ScriptData)))
    result->SetText(folder);
  return kOk;
}

int LoadPlaylistFileMethod(ScriptCallContext* context) {
  Text handle(W(u"default"));
  bool append = false;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("wb"), &handle, &append) < 0) return kScriptBadArguments;
  QorPtr<IPlaylist> target = NamedPlaylist(context, handle);
  if (!target) {
    ReportTo(context, u"Playlist given to add to was not valid.\n");
    return kScriptReported;
  }
  GuiServices& services = QuarnGui::ServicesFor(context);
  QorPtr<IOpenFileDialog> dialog;
  QorPtr<IPrefs> section = OpenSection(u"zimbrel/playlists/filedialogue");
  QorPtr<IPlaylistLoaderManager> loaders;
  IMediaCore* core = services.player ? services.player->Core() : nullptr;
  if (QorClient::CreateInstance(CLSID_Tovrin, IID_OpenFileDialog, dialog.Out(), nullptr) != kOk || !dialog ||
      !section || !core ||
      QorClient::CreateInstance(CLSID_MediaCore, IID_PlaylistLoaderManager, loaders.Out(), nullptr) != kOk || !loaders)
    return -2;
  dialog->SetMultiSelect(false);
  section->EnsureStringW(W(u"lastdirectory"), Text());
  Text folder;
  if (section->GetStringW(W(u"lastdirectory"), folder) == kOk && !folder.IsEmpty()) dialog->SetInitialDirectory(folder);
  int32_t filter = 0;
  if (section->GetLong(W(u"lastloadfilter"), filter) == kOk && filter >= 0) dialog->SetFilterIndex(filter);
  double x = 0.5, y = 0.5;
  ReadPosition(section.Get(), &x, &y);
  dialog->SetPosition(x, y);
  // The loaders' types, one line per description, all of them first.
  TArray<LoaderTableEntry> table;
  loaders->GetLoaderTable(&table);
  std::vector<Text> all;
  std::vector<std::pair<Text, std::vector<Text>>> lines;
  for (int i = 0; i < table.Count(); ++i) {
    Text description;
    description.AssignA(table[i].description.Chars());
    AddFileType(table[i].pattern, description, &all, &lines);
  }
  for (int i = 0; i < table.Count(); ++i)
    if (table[i].loader) table[i].loader->Release();
  TArray<TStringW> pairs;
  AppendFilterLines(u"All playlist files (%s)", all, lines, &pairs);
  dialog->SetFilters(&pairs);
  TArray<TStringW> chosen;
  const bool picked = dialog->Show(&chosen) && chosen.Count() > 0;
  dialog->GetPosition(&x, &y);
  WritePosition(section.Get(), x, y);
  if (!picked) return kOk;
  section->SetStringW(W(u"lastdirectory"), DirectoryOf(chosen[0]));
  section->SetLong(W(u"lastloadfilter"), dialog->GetFilterIndex());
  // Loaded into a temporary playlist first: a file that fails leaves the target as it was.
  IPlaylistManager* playlists = core->GetPlaylistManager();
  Text name, temporary;
  target->GetName(&name);
  if (!playlists || playlists->MakeTemp(name, &temporary) < 0) return -2;
  if (loaders->AddPathToPlaylist(temporary, chosen[0].Chars(), nullptr) >= 0) {
    QorPtr<IPlaylist> source;
    if (services.player->GetPlaylist(&source, temporary) >= 0 && source) target->CopyFrom(source.Get(), append);
  }
  playlists->Manipulate(temporary, false);
  return kOk;
}

}  // namespace gui

/*
 * Brings the media core up and down for the user interface and keeps the default playlist across
 * runs. Start works in a fixed order: the core with its default player and playlist, the script
 * objects, the saved playlist, then the listener, so events raised earlier do not reach
 * OnPlayerEvent. Stop ends the listening first, saves while the core still answers, and only then
 * shuts down and releases. The shared state is m_core: while it is null, Stop does nothing and the
 * look-ups answer kErrNotInitialized.
 */
#include "gui/app/PlayerContext.h"

#include "core/managers/IPlayerManager.h"
#include "core/managers/IPlaylistManager.h"
#include "core/playlistfiles/IPlaylistLoader.h"
#include "core/scriptobjects/IFileAssociations.h"
#include "core/scriptobjects/IScriptRegistryContainer.h"
#include "core/titleformat/IPlayerHelper.h"
#include "framework/foundation/PathUtils.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/TFile.h"
#include "gui/app/GuiServices.h"
#include "gui/app/QuarnGui.h"
#include "ioworks/log/IConsoleLog.h"
#include "ioworks/prefs/IPrefs.h"
#include "platform/File.h"
#include "platform/Process.h"
#include "platform/Socket.h"
#include "platform/SpecialFolders.h"
#include "zml/script/IScriptObject.h"

namespace gui {

namespace {

const TString<unsigned short> kDefault(W(u"default"));
constexpr char16_t kServerSection[] = u"zimbrel/PlaylistServer";
constexpr char16_t kSavePreference[] = u"saveplaylist";
constexpr char kSavedPlaylistName[] = "Zimbrel.xpl";
constexpr char kTemporarySuffix[] = ".tmp";

// Returns a reference, either to the argument or to the lasting kDefault, so the result must not
// outlive the name passed in.
const TString<unsigned short>& OrDefault(const TString<unsigned short>& name) {
  return name.IsEmpty() ? kDefault : name;
}

std::string Native(const TString<unsigned short>& path) {
  const TString<char> narrow(path);
  return std::string(narrow.Chars(), static_cast<size_t>(narrow.Length()));
}

// <application-data folder>/Team Zimbrel/<program>/: the program is the executable's file name up
// to its first "."; without it, the executable's folder.
TString<unsigned short> SavedPlaylistFolder(const TString<unsigned short>& executableDirectory) {
  // With "/opt/z/quarn.bin" and application data in "/home/u/data" the result is
  // "/home/u/data/Team Zimbrel/quarn/". The closing "/" is part of the result, because the
  // constructor appends the bare file name to it.
  const std::string own = platform::ExecutablePath();
  TString<unsigned short> folder;
  if (own.empty()) {
    folder = executableDirectory;
    folder += W(u"/");
    return folder;
  }
  // When there is no "/", find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
  // taken as the name.
  std::string name = own.substr(own.find_last_of('/') + 1);
  name = name.substr(0, name.find('.'));
  const std::string appData = platform::AppDataDir();
  folder.AssignA((appData.empty() ? std::string(".") : appData).c_str());
  folder += W(u"/Team Zimbrel/");
  TString<unsigned short> program;
  program.AssignA(name.c_str());
  folder += program;
  folder += W(u"/");
  return folder;
}

// An empty pointer stands for every failure; SavingWanted reads it as "do not save".
QorPtr<IPrefs> ServerSection() {
  QorPtr<IPrefs> prefs;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, prefs.Out(), nullptr) != kOk || !prefs ||
      prefs->OpenSection(W(kServerSection), true) != kOk)
    return QorPtr<IPrefs>();
  return prefs;
}

QorPtr<IPlaylistLoader> XplLoader() {
  QorPtr<IPlaylistLoader> loader;
  if (QorClient::CreateInstance(CLSID_XplPlaylistLoader, IID_PlaylistLoader, loader.Out(), nullptr) != kOk)
    loader.Reset();
  return loader;
}

QorPtr<IScriptObject> ScriptOf(IQorObject* object) {
  QorPtr<IScriptObject> script;
  if (!object || object->QueryInterface(IID_ScriptObject, script.Out(), true, nullptr) != kOk) script.Reset();
  return script;
}

// A port: decimal, or hexadecimal after "0x"; 0 when it is neither.
uint32_t ParsePort(const char* text) {
  // "0x1F40" runs 1, 31, 500, 8000 with base 16, and "8000" gives the same with base 10. "80a"
  // gives 0, because letters count as digits only after the prefix.
  const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  uint64_t value = 0;
  const char* p = hex ? text + 2 : text;
  // Catches an empty text and a bare "0x", which have no digits.
  if (!*p) return 0;
  for (; *p; ++p) {
    int digit = -1;
    if (*p >= '0' && *p <= '9') digit = *p - '0';
    else if (hex && *p >= 'a' && *p <= 'f') digit = *p - 'a' + 10;
    else if (hex && *p >= 'A' && *p <= 'F') digit = *p - 'A' + 10;
    if (digit < 0) return 0;
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    // Tested after each digit, so the 64-bit value cannot wrap before the 32-bit limit is noticed:
    // 4294967296 gives 0.
    if (value > 0xFFFFFFFFu) return 0;
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

RemoteOption FindRemoteOption(const StringArrayW& arguments) {
  RemoteOption option;
  // Starts at 1 because the first argument is the program's own path, which StartCore passes to
  // the core.
  for (int i = 1; i < arguments.Count(); ++i) {
    if (!arguments[i].Equals(W(u"-r"))) continue;
    option.given = true;
    // Host and port are cleared at each "-r", so the last one decides and nothing of an earlier
    // one remains. A "-r" with no word after it leaves the host empty, which StartCore turns into
    // a failed start.
    option.host = TString<char>();
    option.port = 0;
    if (i + 1 >= arguments.Count()) continue;
    const TString<char> word(arguments[i + 1]);
    const std::string text(word.Chars(), static_cast<size_t>(word.Length()));
    const size_t colon = text.find(':');
    // Without a colon substr takes the whole word. "radio:0x1F40" gives the host "radio" and port
    // 8000.
    option.host = TString<char>(text.substr(0, colon).c_str());
    if (colon != std::string::npos) option.port = ParsePort(text.c_str() + colon + 1);
  }
  return option;
}

// The path is worked out once, here, so services.executableDirectory must be filled before the
// context is made.
PlayerContext::PlayerContext(GuiServices& services)
    : m_services(services), m_savedPlaylist(SavedPlaylistFolder(services.executableDirectory)) {
  m_savedPlaylist += TString<unsigned short>(kSavedPlaylistName);
}

// After an explicit Stop this does nothing, since m_core is already null.
PlayerContext::~PlayerContext() { Stop(); }

bool PlayerContext::Start(const StringArrayW& arguments) {
  if (m_core) return true;
  if (!StartCore(arguments)) return false;
  HangScriptObjects(arguments);
  LoadSavedPlaylist();
  // Remembered so that Stop withdraws only a registration that succeeded.
  m_listening = m_core->SetCoreListener(this, true) >= 0;
  // The status line and the title the first windows show.
  if (QorPtr<QuarnGui> gui = m_services.Gui())
    if (IStatusListener* hub = gui->Status()) hub->ShowText(GetProgramText().Chars(), kStatusLine);
  // No event has set the title yet, so it is set here by hand.
  RefreshTitle();
  return true;
}

bool PlayerContext::StartCore(const StringArrayW& arguments) {
  const RemoteOption remote = FindRemoteOption(arguments);
  if (remote.given) {
    std::vector<uint32_t> addresses;
    // An empty host, a failed look-up and an empty address list are treated alike; of several
    // addresses the first is used.
    if (remote.host.IsEmpty() || !platform::ResolveIpv4(remote.host.Chars(), &addresses) || addresses.empty()) {
      if (m_services.console)
        m_services.console->Write(kConsoleError, W(u"Unable to resolve remote host specified."), true);
      return false;
    }
    m_remoteAddress = addresses.front();
    m_remotePort = remote.port;
    m_remote = true;
  }
  QorPtr<IMediaCore> core;
  if (QorClient::CreateInstance(CLSID_MediaCore, m_remote ? IID_RemoteMediaCore : IID_MediaCore, core.Out(),
                                nullptr) != kOk ||
      !core)
    return false;
  m_core = core;
  if (arguments.Count() > 0) m_core->SetApplicationPath(arguments[0]);
  IPlaylistManager* playlists = m_core->GetPlaylistManager();
  IPlayerManager* players = m_core->GetPlayerManager();
  if (!playlists || !players) return false;
  // The answers are not looked at here; the look-ups below decide whether both "default" objects
  // exist.
  playlists->Manipulate(kDefault, true);
  players->Manipulate(kDefault, true);
  QorPtr<IPlayer> player;
  QorPtr<IPlaylist> playlist;
  if (GetPlayer(&player, kDefault) < 0 || GetPlaylist(&playlist, kDefault) < 0) return false;
  return player->SetAssociatedPlaylist(playlist.Get()) >= 0;
}

void PlayerContext::HangScriptObjects(const StringArrayW& arguments) {
  QorPtr<QuarnGui> gui = m_services.Gui();
  // Without a GUI object there is nothing to register with: the core runs on without script
  // objects, and m_helper stays null.
  if (!gui) return;
  auto hang = [&](QorPtr<IQorObject> object, bool attach) {
    // An object is kept only if it has a script interface, attaches where asked to, and is
    // registered. When the registration is refused, the attachment made here is undone first.
    QorPtr<IScriptObject> script = ScriptOf(object.Get());
    if (!script) return;
    if (attach && !script->Attach(nullptr)) return;
    if (gui->RegisterScriptObject(object.Get(), true) != kOk) {
      if (attach) script->Detach(nullptr);
      return;
    }
    m_scriptObjects.push_back(object);
  };
  // The containers follow the core's registries.
  for (const Guid* kind : {&KIND_PlaylistsScriptContainer, &KIND_PlayersScriptContainer}) {
    QorPtr<IScriptRegistryContainer> container;
    if (QorClient::CreateInstance(CLSID_MediaCore, *kind, container.Out(), nullptr) != kOk || !container ||
        container->Init(m_core.Get()) != kOk)
      continue;
    // Detach hands the container's count on to the list instead of adding another.
    hang(QorPtr<IQorObject>(container.Detach()), true);
  }
  // The player helper attaches its script object itself, with the section it keeps its templates in.
  QorPtr<IPlayerHelper> helper;
  if (QorClient::CreateInstance(CLSID_MediaCore, KIND_PlayerHelperScriptObject, helper.Out(), nullptr) == kOk &&
      helper && helper->Init(m_core.Get(), m_services.quarnSection.Get()) == kOk) {
    // Two counts are needed: one for the raw m_helper, released in TakeDownScriptObjects, and one
    // that moves into the list. As m_helper is set before the registration, Stop reaches the
    // helper even if that is refused.
    helper->AddRef();
    m_helper = helper.Get();
    hang(QorPtr<IQorObject>(helper.Detach()), false);
  }
  QorPtr<IQorObject> prefs;
  if (QorClient::CreateInstance(CLSID_MediaCore, KIND_PrefsScriptObject, prefs.Out(), nullptr) == kOk && prefs)
    hang(prefs, true);
  QorPtr<IFileAssociations> files;
  if (QorClient::CreateInstance(CLSID_MediaCore, KIND_FilesScriptObject, files.Out(), nullptr) == kOk && files) {
    if (arguments.Count() > 0) files->SetExecutablePath(arguments[0]);
    hang(QorPtr<IQorObject>(files.Detach()), true);
  }
}

void PlayerContext::TakeDownScriptObjects() {
  QorPtr<QuarnGui> gui = m_services.Gui();
  // Last hung, first taken down. A missing GUI object skips only the unregistering; the detaching
  // still happens.
  for (size_t i = m_scriptObjects.size(); i-- > 0;) {
    IQorObject* object = m_scriptObjects[i].Get();
    if (gui) gui->RegisterScriptObject(object, false);
    if (object == static_cast<IQorObject*>(m_helper)) continue;  // its Stop took it back
    if (QorPtr<IScriptObject> script = ScriptOf(object)) script->Detach(nullptr);
  }
  m_scriptObjects.clear();
  // Released after the loop, which still compares against m_helper.
  if (m_helper) m_helper->Release();
  m_helper = nullptr;
}

bool PlayerContext::SavingWanted() const {
  QorPtr<IPrefs> section = ServerSection();
  if (!section) return false;
  // When the value cannot be read, true is written back, so the preference appears in the store
  // with its default.
  bool wanted = true;
  if (section->GetBool(W(kSavePreference), wanted) != kOk) {
    section->SetBool(W(kSavePreference), true);
    wanted = true;
  }
  return wanted;
}

// Restoring is optional: each failure here simply leaves the default playlist as it is, and Start
// goes on.
void PlayerContext::LoadSavedPlaylist() {
  if (!SavingWanted()) return;
  QorPtr<IPlaylistLoader> loader = XplLoader();
  QorPtr<IPlaylist> playlist;
  if (!loader || GetPlaylist(&playlist, kDefault) < 0) return;
  TFile file;
  // A missing file is the first start: nothing to restore.
  if (!file.Open(m_savedPlaylist.Chars(),
                 kFileModeRead | kFileModeShareRead | kFileModeOpenExisting | kFileModeSequential))
    return;
  loader->ReadIntoPlaylist(&file, playlist.Get());
}

// Writes beside the target, flushes, then renames. Every step runs only if the one before it
// succeeded, and a failure at any of them ends in the clean-up at the bottom, with the earlier
// saved file untouched until the rename.
void PlayerContext::SavePlaylist() {
  if (!SavingWanted()) return;
  QorPtr<IPlaylistLoader> loader = XplLoader();
  QorPtr<IPlaylist> playlist;
  if (!loader || GetPlaylist(&playlist, kDefault) < 0) return;
  const std::string target = Native(m_savedPlaylist);
  const std::string temporary = target + kTemporarySuffix;
  const std::string folder = target.substr(0, target.find_last_of('/'));
  bool saved = platform::MakePrivateFolders(folder.c_str());
  if (saved) {
    TString<unsigned short> path;
    path.AssignA(temporary.c_str());
    TFile file;
    saved = file.Open(path.Chars(), kFileModeWrite | kFileModeCreateAlways | kFileModeSequential) &&
            loader->WriteFromPlaylist(&file, playlist.Get(), true, false) >= 0;
    // Close stands first in the expression so that it also runs after a failed write; a failing
    // close spoils the save too.
    saved = file.Close() && saved;
  }
  // The file replaces the saved one only once it is on the disk.
  if (saved) {
    // The temporary file is opened again through the platform layer, which offers the flush, and
    // closed before it is moved.
    platform::NativeFile written;
    saved = written.Open(temporary.c_str(), platform::kFileRead, platform::FileCreate::OpenExisting,
                         platform::FileHint::None) &&
            written.Flush();
    written.Close();
  }
  saved = saved && platform::MovePath(temporary.c_str(), target.c_str(), true);
  if (saved) {
    // The rename is a change to the folder, so the folder is synchronised as well; its result does
    // not affect the save.
    platform::SyncFolder(folder.c_str());
    return;
  }
  platform::DeletePath(temporary.c_str());
  m_services.Log(kConsoleError, W(u"Unable to save the playlist to \"%s\".\n"), m_savedPlaylist.Chars());
}

void PlayerContext::Stop() {
  if (!m_core) return;
  // The removal waits for an event being shown: none arrives once it returns.
  if (m_listening) m_core->SetCoreListener(this, false);
  m_listening = false;
  // What is kept goes to the preference store and the disk before anything is taken down.
  if (m_helper) m_helper->Stop();
  SavePlaylist();
  m_core->Shutdown();
  TakeDownScriptObjects();
  m_core.Reset();
}

// Passes on the manager's answer unchanged. The pointer is filled only when the answer is not
// negative and an object came with it, so TitleText tests both.
int PlayerContext::GetPlayer(QorPtr<IPlayer>* out, const TString<unsigned short>& name) const {
  out->Reset();
  IPlayerManager* players = m_core ? m_core->GetPlayerManager() : nullptr;
  if (!players) return kErrNotInitialized;
  IPlayer* found = nullptr;
  const int answer = players->Find(OrDefault(name), &found);
  if (answer >= 0 && found) *out = QorPtr<IPlayer>(found);
  return answer;
}

// Works as GetPlayer does, with the playlist manager; loading and saving both reach the default
// playlist through it.
int PlayerContext::GetPlaylist(QorPtr<IPlaylist>* out, const TString<unsigned short>& name) const {
  out->Reset();
  IPlaylistManager* playlists = m_core ? m_core->GetPlaylistManager() : nullptr;
  if (!playlists) return kErrNotInitialized;
  IPlaylist* found = nullptr;
  const int answer = playlists->Find(OrDefault(name), &found);
  if (answer >= 0 && found) *out = QorPtr<IPlaylist>(found);
  return answer;
}

}  // namespace gui

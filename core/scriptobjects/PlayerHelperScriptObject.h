// PlayerHelperScriptObject: the process's IPlayerHelper, made once by the
// core's class object (IPlayerHelper.h), and its script object "player"
// (class "Script Player Helper Object"), through which skin scripts ask for
// the same strings (PlayerHelperMethods.cpp) and change the templates
// through its eight script variables.
//
// Faces: IPlayerHelper (the primary table), the host face; every other
// interface comes from the extensions, newest first: the markup module's
// aggregated script object (IScriptObject), then the helper's own private
// face IID_PlayerHelperScriptHost, by which its script methods find it.
//
// Lifetime: the script object counts on the helper. Once Init has attached
// it, the engine's handle table (and the parent the player context hangs it
// under) keep the helper alive until Stop detaches it and the parent lets it
// go; then the library's reference is the last.
//
// Threading: see IPlayerHelper.h. The script object, the engine and the
// preference accessor are made by Build before the helper is shared and
// never change; the core is guarded by a lock of its own.
#pragma once

#include <mutex>

#include "core/titleformat/IPlayerHelper.h"
#include "core/titleformat/TitleFormat.h"
#include "framework/foundation/ExtensionHostObject.h"

class IScriptEngine;
class IScriptObject;

// {DAF6B19B-CBD7-4F99-B2FF-435506CBBAB2}: the helper's private face (its
// IPlayerHelper, counted), answered to nobody but the helper's own methods.
inline constexpr Guid IID_PlayerHelperScriptHost = {
    0xDAF6B19B, 0xCBD7, 0x4F99, {0xB2, 0xFF, 0x43, 0x55, 0x06, 0xCB, 0xBA, 0xB2}};

class PlayerHelperScriptObject final
    : public ExtensionHostObject<PlayerHelperScriptObject, IPlayerHelper, IExtensionHost, OwnExtension> {
 public:
  using Text = TString<unsigned short>;

  // The player's templates, by kind.
  enum Kind { kTitle, kTime, kTotalTime, kTrack, kTimeSeek, kTitleSeek, kTitleTimeSeek, kInfo, kKinds };
  static const char* DefaultTemplate(Kind kind);
  // The template's preference key and script variable.
  static const char16_t* PreferenceKey(Kind kind);
  static const char16_t* VariableName(Kind kind);

  // The second step of construction, once the helper is counted: the
  // preference accessor and the script object with its methods. Without the
  // markup module or the preference service the helper still serves its
  // string slots, with the built-in templates.
  void Build();

  int Init(IMediaCore* core, IPrefs* prefs) override;
  Text* GetTitleString(Text* out, const Text& templ, const PlayerStatus& status) override;
  Text* GetTimeString(Text* out, const Text& templ, int32_t mode, const PlayerStatus& status) override;
  Text* GetTotalTimeString(Text* out, const Text& templ, double seconds, int32_t durationType) override;
  Text* GetTrackString(Text* out, const Text& width, const PlayerStatus& status) override;
  Text* GetTimeSeekString(Text* out, const Text& templ, double seconds) override;
  Text* GetTitleSeekString(Text* out, const Text& templ, const PlaylistItemInfo& entry) override;
  Text* GetTitleTimeSeekString(Text* out, const Text& templ, const PlaylistItemInfo& entry, double seconds) override;
  Text* GetInfoString(Text* out, const Text& templ, IPlayer* player) override;
  int Stop() override;

  // OwnExtension: the private face.
  void* GetInterface(const Guid& iid) override;

  // For the script methods, which run holding the script engine's executor.
  // Whose turn it is to read the variables: a caller inside a script holds
  // the executor already.
  enum class Turn { kTake, kHeld };
  // The template the kind uses when given templ.
  Text TemplateOf(Kind kind, const Text& templ, Turn turn);
  // The core Init was given, counted (null before Init and after Stop).
  QorPtr<IMediaCore> Core();
  // The records the string slots expand over. The time of a player's
  // record by mode (0 elapsed, 1 remaining, 2 total; 0 seconds while
  // stopped or, for 1 and 2, while the duration is unknown); a negative time
  // is made 0, but for a remaining time only when clampRemaining.
  static TimeInfo TimeOfStatus(const PlayerStatus& status, int32_t mode, bool clampRemaining);
  // A seek string's record of an entry: state playing, its UID, no count.
  static PlayerStatus StatusOfEntry(const PlaylistItemInfo& entry);

 private:
  friend class ExtensionHostObject<PlayerHelperScriptObject, IPlayerHelper, IExtensionHost, OwnExtension>;
  static constexpr int kNoFaceAnswer = kErrUnknownType;
  ~PlayerHelperScriptObject();

  // The variable's text, when the script object has a scalar of that name.
  bool ReadVariable(Kind kind, Turn turn, Text* out);
  // Sets the variable's text, making it when missing (Init, on the GUI
  // thread before scripts reach the object).
  bool WriteVariable(Kind kind, const Text& text);

  IScriptObject* m_script = nullptr;  // the extension's face, uncounted
  IScriptEngine* m_engine = nullptr;  // counted
  IPrefs* m_prefs = nullptr;          // counted; its section is "PlayerHelper" after Init
  std::mutex m_lock;                  // guards m_core and m_initialized
  IMediaCore* m_core = nullptr;       // counted
  bool m_initialized = false;
};

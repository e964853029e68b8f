// WriterNaming: what the disk writer and the wave writer share: their four
// settings (destination folder, file-name template, writing beside a local
// source, spaces to underscores), their property rows and saved settings, and
// the naming and opening of a new output file for the item a chain plays.
//
// A file's name is the player's title formatting (IPlayerHelper slot 4 of the
// core's player helper) of the template over the title information that the
// chain's owner (IChainOwner, the player) gives for the chain. The name is
// cleaned before it is used: every character below 128 that is not a letter,
// a digit or one of "$%'-_@{}~`!#() ." becomes "-" (so "/", "\", ":" and
// control characters never reach the file system), a name made only of full
// stops has them made "-", and an empty name makes no file. A file that
// exists is never replaced: the new one gets " (1)", " (2)" ... before its
// extension. Files are created anew (never through a link).
//
// The folder is the destination (or the local source's folder). One that is
// missing is made, owner-only; where none is set or none can be made or
// written, the file goes to "Team Zimbrel" in the user's data folder
// ($XDG_DATA_HOME) instead. Each of these,
// and a file that fails to be written (a full disk), is one line on the
// console log; a failed write stops the writing of that file.
//
// Threading: the settings are guarded by the owning module's lock; naming runs
// on the thread that pulls the chain.
#pragma once

#include <string>

#include "audio/system/contract/IAudioChain.h"
#include "audio/system/contract/IAudioOutputPin.h"
#include "framework/foundation/TString.h"
#include "ioworks/prefs/IPrefs.h"
#include "platform/File.h"

struct WriterSettings {
  WriterSettings();  // the defaults: the desktop folder and the default template
  TString<unsigned short> destPath;
  TString<unsigned short> nameFormat;
  bool intoSourceDir = true;
  bool replaceSpaces = false;

  // The destination: refused (kErrOutOfRange) when empty or when no file can
  // be made in it.
  int SetDestPath(const unsigned short* path);
  // destpath, destnameformat and writeintosourcedir (replacespaces is not
  // saved); an item that is missing or unreadable keeps its value.
  int Load(IPrefs* prefs);
  int Save(IPrefs* prefs) const;
};

// The default template of file names.
inline constexpr char16_t kDefaultNameFormat[] = u"%?(title){%?(artist){%(artist) - %(title)}{%(title)}}{%(name)}";

// The property rows of the four settings, for a module whose WriterSettings
// member is m_settings (its lock held by the table's callers).
// clang-format off
#define ZB_WRITER_SETTING_ROWS(Owner)                                                                             \
  {kPropSettable | kPropString, u"destpath", u"the directory to save files to",                                   \
   [](Owner& o, PropertyValue& v) -> int { *v.textOut = o.m_settings.destPath; return kOk; },                      \
   [](Owner& o, const PropertyValue& v) -> int { return o.m_settings.SetDestPath(v.textIn); }},                   \
  {kPropSettable | kPropString, u"destnameformat",                                                                 \
   u"the format of the file name (as used by GetTitleString) to save files as",                                   \
   [](Owner& o, PropertyValue& v) -> int { *v.textOut = o.m_settings.nameFormat; return kOk; },                    \
   [](Owner& o, const PropertyValue& v) -> int {                                                                  \
     if (!v.textIn) return kErrInvalidParameter;                                                                  \
     o.m_settings.nameFormat = TString<unsigned short>(v.textIn);                                                 \
     return kOk; }},                                                                                              \
  {kPropSettable | kPropInt, u"writeintosourcedir",                                    \
   u"if true, if the file being written is originally from a file then write the output file into the same directory", \
   [](Owner& o, PropertyValue& v) -> int { v.integer = o.m_settings.intoSourceDir; return kOk; },                  \
   [](Owner& o, const PropertyValue& v) -> int { o.m_settings.intoSourceDir = v.integer != 0; return kOk; }},      \
  {kPropSettable | kPropInt, u"replacespaces",                                         \
   u"if true, replace spaces in the output file name with underscores",                                           \
   [](Owner& o, PropertyValue& v) -> int { v.integer = o.m_settings.replaceSpaces; return kOk; },                  \
   [](Owner& o, const PropertyValue& v) -> int { o.m_settings.replaceSpaces = v.integer != 0; return kOk; }}
// clang-format on

// The new output file for what the chain plays now, named by the settings and
// opened for writing in *file; extension is the one to use (".wav"), or null
// to take it from the chain's modules (the first "*." pattern of the first
// module that has one). False, with no file, when the chain has no owner, the
// title information or the name cannot be had, or no file can be made
// (which the console log is told).
//
// It calls out (the chain's owner, the player helper, the chain's reader for
// its "url"), so a writer calls it without holding a lock of its own. It never
// reads the chain's merged properties: those lock every module, the endpoint
// too, whose own lock is held while it asks the modules before it.
bool OpenOutputFile(IAudioChain* chain, const WriterSettings& settings, const char* extension,
                    platform::NativeFile* file, std::string* path);

// The console log's line for a file the writer could not write to the end
// (its first failed write; the writer writes no more of it).
void ReportWriteFailure(const std::string& path);

// A seconds property ("totaltime", "decodetime") of the first module of the
// chain that answers it, among those before `self` and before the endpoint; 0
// when none does (or the value is not a time).
double ChainSeconds(IAudioChain* chain, IAudioModule* self, const char16_t* name);

// The pins' format questions both writers ask of the module before them:
// scores 100 and 1 when the upstream pin offers a format the writer takes
// (else 0 and 0), and the upstream formats with every other one released.
using WriterFormatRule = bool (*)(const AudioFormat* format);
int ScoreUpstreamFormats(IAudioOutputPin* upstream, WriterFormatRule rule, uint32_t* s1, uint32_t* s2);
int FilterUpstreamFormats(IAudioOutputPin* upstream, WriterFormatRule rule, AudioFormatList* list);

// The parts of the naming, for tests.
TString<unsigned short> CleanFileName(const TString<unsigned short>& name, bool replaceSpaces);
// The folder part of a "file://" URL ("." for a name without a separator).
std::string SourceFolderOf(const TString<unsigned short>& url);

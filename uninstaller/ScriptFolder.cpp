/*
 * Hands the script from the first phase to the second through a folder that holds two files, the
 * script and a random token. WriteScriptFolder makes the folder, and its caller gets the script's
 * path and the token. TakeScript accepts the script only if that same token is stored beside it,
 * then deletes the folder. Both sides build the file names from the same constants, so these must
 * agree between the phases.
 */
#include "uninstaller/ScriptFolder.h"

#include "platform/File.h"
#include "platform/Random.h"
#include "platform/SpecialFolders.h"
#include "uninstaller/UninstallerTexts.h"

namespace {

// 128 bits: nobody guesses it, and a stale folder of an earlier run does not match.
constexpr size_t kTokenBytes = 16;
// A script is a few lines per installed file; far below this.
constexpr int64_t kMaxScriptBytes = 64 << 20;
constexpr int64_t kMaxTokenBytes = 256;

// CreateNew makes an existing file an error instead of overwriting it. Close is part of the
// result, so an error reported at closing fails the write too.
bool WriteNewFile(const std::string& path, const std::string& bytes) {
  platform::NativeFile file;
  size_t written = 0;
  return file.Open(path.c_str(), platform::kFileWrite, platform::FileCreate::CreateNew, platform::FileHint::None,
                   0600) &&
         (bytes.empty() || file.Write(bytes.data(), bytes.size(), &written)) && written == bytes.size() &&
         file.Close();
}

// A file of the folder, never through a link, up to limit bytes.
bool ReadOwnFile(const std::string& folder, const char* name, int64_t limit, std::string* out) {
  platform::NativeFile file;
  if (!file.OpenBelow(folder.c_str(), name, platform::LinkRule::kRefuseAll, platform::FileHint::Sequential))
    return false;
  const int64_t size = file.Size();
  // The limit is tested before the buffer is made, so the file's size cannot force a huge
  // allocation.
  if (size < 0 || size > limit) return false;
  out->assign(static_cast<size_t>(size), '\0');
  size_t got = 0;
  return size == 0 || (file.Read(&(*out)[0], out->size(), &got) && got == out->size());
}

// Gives an empty text for "name" and for "/name" alike, and TakeScript refuses both.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

}  // namespace

bool WriteScriptFolder(const std::string& scriptBytes, ScriptFolder* out, std::string* why) {
  ScriptFolder made;
  // The token comes before the folder, so a failure here leaves nothing to clean up.
  made.token = platform::RandomHex(kTokenBytes);
  if (made.token.empty()) {
    *why = "no random token could be had";
    return false;
  }
  if (!platform::CreateUniqueFolder(platform::TempDir(), kScriptFolderPrefix, &made.folder)) {
    *why = "no private folder could be made in " + platform::TempDir();
    return false;
  }
  made.script = made.folder + "/" + kScriptName;
  if (!WriteNewFile(made.folder + "/" + kTokenName, made.token) || !WriteNewFile(made.script, scriptBytes)) {
    *why = "the script could not be written to " + made.folder;
    RemoveScriptFolder(made);
    return false;
  }
  *out = made;
  return true;
}

void RemoveScriptFolder(const ScriptFolder& folder) {
  if (folder.folder.empty()) return;
  // The files go first, as the folder must be empty to be removed. Results are ignored because
  // after a failed write either file may be missing.
  platform::DeletePath((folder.folder + "/" + kScriptName).c_str());
  platform::DeletePath((folder.folder + "/" + kTokenName).c_str());
  platform::RemoveDirectory(folder.folder.c_str());
}

// The checks build on each other: the folder must be private before its token is read, and the
// token must match before the script is read. An empty token is refused even if the stored one is
// empty too.
ScriptTaken TakeScript(const std::string& scriptPath, const std::string& token, std::string* bytes, std::string* why) {
  const std::string folder = FolderOf(scriptPath);
  const std::string name = scriptPath.substr(folder.size() + (folder.empty() ? 0 : 1));
  std::string stored;
  if (folder.empty() || scriptPath[0] != '/' || name != kScriptName) {
    *why = "the script is not named as the first phase names it";
  } else if (!platform::IsPrivateFolder(folder.c_str())) {
    *why = "the script's folder is not a private folder of this user";
  } else if (!ReadOwnFile(folder, kTokenName, kMaxTokenBytes, &stored) || token.empty() || stored != token) {
    *why = "the script's folder does not hold the token";
  } else if (!ReadOwnFile(folder, kScriptName, kMaxScriptBytes, bytes)) {
    *why = "the script cannot be read";
  } else {
    // The bytes are already in memory, so the folder can go before the script is run.
    RemoveScriptFolder(ScriptFolder{folder, scriptPath, token});
    return ScriptTaken::kTaken;
  }
  return ScriptTaken::kMissing;
}

// ScriptFolder: how the first phase hands its script to the second. The first phase makes a fresh
// folder in the temporary folder that only this user may enter (0700), writes a random token and the
// script into it, each as a new file that cannot be a file or link that was there before
// (O_EXCL | O_NOFOLLOW), and starts the second phase with the script's path and the token. The second
// phase reads a script only from such a folder: a folder of this user's, not a link, without any
// group or other permission, holding a token file (not a link) whose text is exactly the token on its
// command line. A script anywhere else is no script of the first phase, and is neither read nor
// removed. Once read, the script, the token and the folder are removed, so a script runs once.
//
// Threading: functions of the file system; one caller at a time per folder.
#pragma once

#include <string>

struct ScriptFolder {
  std::string folder;  // the private folder
  std::string script;  // <folder>/UIActions.txt
  std::string token;   // the token's text (32 hexadecimal digits)
};

// Makes the folder with the token and the script's bytes; false (with nothing left behind) when any
// step fails, with the reason in *why.
bool WriteScriptFolder(const std::string& scriptBytes, ScriptFolder* out, std::string* why);
// Removes what WriteScriptFolder made (a script that will not be run).
void RemoveScriptFolder(const ScriptFolder& folder);

enum class ScriptTaken {
  kTaken,    // *bytes holds the script; script, token and folder are gone
  kMissing,  // no script file in a private folder with that token: nothing was touched
};
// The script at scriptPath, when its folder is the first phase's (above) and holds token.
ScriptTaken TakeScript(const std::string& scriptPath, const std::string& token, std::string* bytes, std::string* why);

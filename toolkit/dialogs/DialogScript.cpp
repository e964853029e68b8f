/*
 * Turns a script text into ready-made dialog answers and hands them out one per call.
 * ParseDialogScript splits the text into lines and lets Apply fill the answer under construction
 * until ok or cancel closes it. NextCannedAnswer reads and parses the whole file anew at each
 * call, then picks the answer at a position kept for the whole process. Only that position is
 * shared between callers, so only it is locked. JoinPath stands apart and makes one path of a
 * folder and a name.
 */
#include "toolkit/dialogs/DialogScript.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/Process.h"

namespace dialogs {

namespace {

struct ScriptCursor {
  std::mutex lock;
  std::string path;  // the file the position belongs to
  size_t next = 0;
};

ScriptCursor& Cursor() {
  static ScriptCursor cursor;
  return cursor;
}

bool ParseIndex(const std::string& word, int32_t* out) {
  // strtol leaves end at the terminator for an empty word, so the check below would take it for 0.
  if (word.empty()) return false;
  char* end = nullptr;
  long value = std::strtol(word.c_str(), &end, 10);
  // A leftover character refuses words such as 3x, and *out keeps its old value on every refusal.
  if (*end != '\0' || value < 0 || value > INT32_MAX) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

// One line into the answer being built; false for a line that is no command.
bool Apply(const std::string& command, const std::string& argument, DialogAnswer* answer) {
  if (command == "folder") {
    answer->folder = argument;
  } else if (command == "select") {
    answer->selected.push_back(argument);
  } else if (command == "type") {
    answer->typed = argument;
  } else if (command == "filter") {
    return ParseIndex(argument, &answer->filterIndex);
  } else if (command == "button") {
    int32_t value = 0;
    if (!ParseIndex(argument, &value)) return false;
    answer->buttons.push_back(value);
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::vector<DialogAnswer> ParseDialogScript(const std::string& text, std::string* error) {
  std::vector<DialogAnswer> answers;
  DialogAnswer current;
  bool open = false;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    size_t space = line.find(' ');
    std::string command = line.substr(0, space);
    // Only the first space separates: "select My Song.mp3" gives the argument "My Song.mp3".
    std::string argument = space == std::string::npos ? std::string() : line.substr(space + 1);
    if (command == "ok" || command == "cancel") {
      current.accepted = command == "ok";
      answers.push_back(std::move(current));
      // The move leaves the strings and lists unspecified and the plain numbers as they were, so
      // the next answer starts from the defaults.
      current = DialogAnswer();
      open = false;
      continue;
    }
    if (Apply(command, argument, &current)) {
      open = true;
    } else if (error && error->empty()) {
      *error = "line " + std::to_string(number) + ": not a dialog command: " + line;
    }
  }
  if (open) answers.push_back(std::move(current));  // unfinished: cancelled (accepted stays false)
  return answers;
}

bool NextCannedAnswer(DialogAnswer* answer) {
  std::string path;
  if (!platform::GetEnvironment("ZB2_DIALOG_SCRIPT", &path) || path.empty()) return false;
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::stringstream text;
  text << file.rdbuf();
  std::vector<DialogAnswer> answers = ParseDialogScript(text.str(), nullptr);
  ScriptCursor& cursor = Cursor();
  std::lock_guard<std::mutex> hold(cursor.lock);
  if (cursor.path != path) {
    cursor.path = path;
    cursor.next = 0;
  }
  *answer = cursor.next < answers.size() ? answers[cursor.next] : DialogAnswer();
  // Counts on past the end too: with two answers, the third call gets a cancelled default and
  // leaves next at 3.
  ++cursor.next;
  return true;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || (!name.empty() && name[0] == '/')) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace dialogs

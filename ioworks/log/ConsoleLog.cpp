#include "ioworks/log/ConsoleLog.h"

#include <string>

#include "framework/foundation/FormatW.h"
#include "platform/SpecialFolders.h"

namespace {

constexpr char kLogFolder[] = "/Team Zimbrel";
constexpr char kLogFileName[] = "/consolelog.txt";
constexpr unsigned kLogFilePermissions = 0600;

// Opens consolelog.txt in the user's data folder, never the current
// directory: a fresh file each time, owner-only. Whatever holds the name is
// removed first (a link itself, never what it points to) and the new file is
// created exclusively, so the log never writes through a link planted there.
bool OpenLogFile(platform::NativeFile& file) {
  const std::string appData = platform::AppDataDir();
  if (appData.empty()) return false;
  const std::string folder = appData + kLogFolder;
  if (!platform::MakePrivateFolders(folder.c_str())) return false;
  const std::string path = folder + kLogFileName;
  platform::DeletePath(path.c_str());
  return file.Open(path.c_str(), platform::kFileWrite, platform::FileCreate::CreateNew, platform::FileHint::Sequential,
                   kLogFilePermissions);
}
// The count of a text that runs to its terminating zero.
constexpr int kWholeText = -1;

}  // namespace

int ConsoleLog::QueryInterface(const Guid& iid, void** out, bool addRef, void* after) {
  int answer = QorObject::QueryInterface(iid, out, addRef, after);
  return answer == kErrUnknownType ? kErrNotFound : answer;
}

void ConsoleLog::AddListener(IConsoleListener* listener, bool add) {
  LockGuard guard(m_listenersLock);
  if (add) {
    m_listeners.Append(listener);
    return;
  }
  int index = m_listeners.Find(listener);
  if (index >= 0) m_listeners.RemoveAt(index);
}

void ConsoleLog::LogToFile(const unsigned short* text, int count, LineEnd end) {
  if (!m_fileLogging) return;
  // A log file that cannot be written is ignored: the lines stay in memory.
  TString<char> bytes;
  bytes.AssignW(text, count);
  if (end == LineEnd::kEnded) bytes += "\r\n";
  if (!bytes.IsEmpty()) m_file.Write(bytes.Chars(), static_cast<size_t>(bytes.Length()), nullptr);
}

void ConsoleLog::AppendToOpenLine(int level, const unsigned short* text, int count, LineEnd end) {
  int n = m_lines.Count();
  if (n == 0) {
    if (!m_lines.SetCount(1)) return;
    n = 1;
  }
  TextPair& open = m_lines[n - 1];
  open.text.Assign(text, count, false);
  open.value = level;
  // The new open line starts empty at level 0 (SetCount zeroes it).
  if (end == LineEnd::kEnded) m_lines.SetCount(n + 1);
  LogToFile(text, count, end);
}

void ConsoleLog::Write(int level, const unsigned short* text, bool notify) {
  if (text) {
    LockGuard guard(m_linesLock);
    const unsigned short* piece = text;
    for (const unsigned short* p = text; *p; ++p) {
      if (*p != '\n') continue;
      AppendToOpenLine(level, piece, static_cast<int>(p - piece), LineEnd::kEnded);
      piece = p + 1;
    }
    if (*piece) AppendToOpenLine(level, piece, kWholeText, LineEnd::kOpen);
    int surplus = m_lines.Count() - kMaxLines;
    for (int i = 0; i < surplus; ++i) m_lines.RemoveAt(0);
    if (surplus > 0) m_dropped += surplus;
  }
  if (!notify) return;
  LockGuard guard(m_listenersLock);
  for (int i = m_listeners.Count() - 1; i >= 0; --i) m_listeners[i]->OnConsoleEvent(kConsoleLinesAdded, 0, 0);
}

void ConsoleLog::Printf(int level, const unsigned short* format, ...) {
  va_list args;
  va_start(args, format);
  va_list counting;
  va_copy(counting, args);
  int length = FormatWV(nullptr, 0, format, counting);
  va_end(counting);
  TString<unsigned short> text;
  unsigned short* buffer = length > 0 ? text.GetBuffer(length) : nullptr;
  if (buffer) FormatWV(buffer, length + 1, format, args);
  va_end(args);
  Write(level, text.Data(), true);
}

void ConsoleLog::GetLineRange(int* last, int* count) {
  LockGuard guard(m_linesLock);
  int kept = m_lines.Count();
  if (count) *count = kept;
  if (last) *last = m_dropped + kept - 1;
}

void ConsoleLog::GetLine(TString<unsigned short>& text, int number, int* level) {
  LockGuard guard(m_linesLock);
  int index = number - m_dropped;
  if (number < m_dropped || index >= m_lines.Count()) {
    text.Release();
    if (level) *level = 0;
    return;
  }
  text = m_lines[index].text;
  if (level) *level = m_lines[index].value;
}

void ConsoleLog::SetFileLogging(bool on) {
  LockGuard guard(m_linesLock);
  if (on == m_fileLogging) return;
  m_fileLogging = on;
  if (!on) {
    m_file.Close();
    return;
  }
  // An open that fails leaves the log in memory only; the kept lines go out
  // with CR LF between them, the open line without one.
  if (!OpenLogFile(m_file)) return;
  int n = m_lines.Count();
  for (int i = 0; i < n; ++i)
    LogToFile(m_lines[i].text.Data(), m_lines[i].text.Length(), i + 1 < n ? LineEnd::kEnded : LineEnd::kOpen);
}

// FtpSession: one FTP transfer on its control connection: log-in, the file's directory, its size,
// binary type, a data connection (passive first, active when the server declines), REST for a start
// offset, then RETR or STOR. States advance only on replies; a reply of the 400s resends the command
// it answers, at most four times.
//
// The data connection is only ever made with the server the control connection talks to: the address
// of a PASV answer is replaced by the control connection's peer, and an active connection from any
// other address is closed unheard.
//
// Threading: belongs to its stream, on the thread that uses the stream.
#pragma once

#include <cstdint>

#include "platform/Socket.h"
#include "stream/INetStream.h"
#include "stream/NetHeaderList.h"
#include "stream/ReceiveBuffer.h"
#include "stream/SocketOps.h"

// Commands by number; their texts are in FtpSession.cpp.
enum FtpCommand : int32_t {
  kFtpUser = 1,
  kFtpPass = 2,
  kFtpCwd = 3,
  kFtpSize = 4,
  kFtpType = 5,
  kFtpPasv = 6,
  kFtpPort = 8,
  kFtpRetr = 9,
  kFtpStor = 10,
  kFtpAllo = 11,
  kFtpRest = 12,
  kFtpQuit = 13,
  kFtpAbor = 14,
};

// Where the session stands: the reply it waits for.
enum FtpState : int32_t {
  kFtpAwaitGreeting = 0,
  kFtpAwaitUser = 1,
  kFtpAwaitPass = 2,
  kFtpAwaitCwd = 3,
  kFtpAwaitTypeForRead = 4,
  kFtpAwaitSize = 5,
  kFtpAwaitTypeForWrite = 6,
  kFtpAwaitRest = 7,
  kFtpAwaitPortThenRest = 8,
  kFtpAwaitPasv = 9,
  kFtpAwaitPort = 11,
  kFtpAwaitRestAfterPort = 12,
  kFtpAwaitAllo = 13,
  kFtpAwaitTransferStart = 14,
  kFtpTransferring = 15,
};

// A reply line as the server wrote it.
struct FtpReplyLine {
  enum Kind {
    kFinal,           // a reply: code and text
    kOpensMultiline,  // "123-...": the first line of a reply that goes on
    kNoCode,          // no leading number
  };
  Kind kind = kNoCode;
  int code = 0;
  TString<char> codeText;
  TString<char> text;
};
// One line without its line end: leading blanks skipped, the leading decimal number is the code, the
// text after blanks follows (a line without a number keeps all of its text).
FtpReplyLine ParseFtpReplyLine(const char* line, int length);
// The six numbers between '(' and ')' of a PASV answer: four address bytes, the port's high and low.
bool ParsePasvText(const char* text, uint8_t numbers[6]);
// Splits a path at its last '/' or '\': the directory before it ("" when the only separator is the
// first character, "." without one) and the file name after it.
void SplitFtpPath(const char* path, TString<char>* directory, TString<char>* fileName);

// Reply text grows by kFtpReplyStep bytes at a time, and holds at most kMaxFtpReplyBytes without a line
// end. A multi-line reply is bounded alike: at most kMaxFtpReplyLines lines and kMaxFtpReplyBytes bytes.
constexpr int kFtpReplyStep = 512;
constexpr int kMaxFtpReplyBytes = 64 * 1024;
constexpr int kMaxFtpReplyLines = 1000;

// The reply reader of a control connection: puts the complete lines at the front of a buffer together
// into replies. A line ends at LF (CRs right before it are dropped). A line whose code is followed by
// '-' opens a multi-line reply; the lines after it are passed over until one repeats its code followed
// by a blank or by nothing, which is the reply.
class FtpReplyReader {
 public:
  enum class Next {
    kNeedMore,  // no complete reply in the buffer yet
    kReply,     // *reply: a final line (kFinal), or outside a multi-line reply a line without a code (kNoCode)
    kTooLong,   // a multi-line reply beyond its caps; *reply holds its code and its last line's text
  };
  // Consumes the lines it reads.
  Next Take(ReceiveBuffer* buffer, FtpReplyLine* reply);

 private:
  int m_multiline = 0;  // the code of a multi-line reply under way; 0 none
  TString<char> m_multilineCode;
  int m_lines = 0;
  int m_bytes = 0;
};

// What FtpSession::ReadReplies reads for.
enum class FtpGoal {
  kDataConnection,    // the data connection is made and the transfer has begun
  kTransferComplete,  // the server says the transfer is complete
  kWhatHasArrived,    // the replies at hand (with a kDontWait budget); a quiet or lost connection is no failure
};

struct FtpTarget {
  TString<char> user;      // "anonymous" when the URL names none
  TString<char> password;  // kAnonymousPassword when the URL names none
  TString<char> directory;
  TString<char> fileName;
  uint32_t mode = 0;    // kNetRead or kNetWrite
  int64_t start = 0;    // REST offset; 0 none
  int64_t length = -1;  // ALLO value for a write; -1 unknown
};

// What an anonymous log-in gives as its password.
inline constexpr const char kAnonymousPassword[] = "Guest42@";

class FtpSession {
 public:
  // The control socket stays the caller's; the session makes its own data socket.
  FtpSession(platform::SocketFd control, const FtpTarget& target, NetHeaderList* responseHeaders);
  ~FtpSession();
  FtpSession(const FtpSession&) = delete;
  FtpSession& operator=(const FtpSession&) = delete;

  // False when no data socket could be made.
  bool HasDataSocket() const { return m_data != platform::kNoSocket; }

  // The FTP reply reader: receives on the control connection and takes every complete reply through
  // the state machine until the goal is reached, as the budget allows: 0 once it is (kWhatHasArrived:
  // once nothing more is at hand or the budget's one visit is made); else the failure (a failing
  // reply's, whose code and text are then the response headers "error-code" and "error-string"; the
  // receive's; the budget's entry 0 or 1; entry 23 for reply text beyond its caps). Text after the
  // last line end waits for the next call.
  int ReadReplies(const NetCall& call, NetBudget* budget, FtpGoal goal);
  // The data connection is made and the transfer has begun.
  bool DataReady() const { return m_dataReady; }
  // The server said the transfer is complete (226 or 250).
  bool TransferComplete() const { return m_transferComplete; }
  platform::SocketFd TakeDataSocket();
  int64_t FileSize() const { return m_fileSize; }
  FtpState State() const { return m_state; }

  // Formats and sends a command on the control connection: 0, or entry 16 (lost), 0 (aborted). A new
  // command starts its count of resends afresh.
  int Send(FtpCommand command, const NetCall& call);

 private:
  bool Reached(FtpGoal goal) const;
  // Every complete reply of the reply text through the state machine: 0, or the failure.
  int Replies(const NetCall& call);
  int OnReply(int code, const TString<char>& text, const NetCall& call);
  int Resend(const NetCall& call);
  int Transmit(FtpCommand command, const NetCall& call);
  int Fail(StreamErrorIndex entry);
  int PassiveReply(const TString<char>& text, const NetCall& call);
  int SetUpActive(const NetCall& call);
  int AcceptData(const NetCall& call);
  int TransferCommand(const NetCall& call);

  // A reply handler's answer for a reply its state does not act on.
  static constexpr int kNotTaken = 1;
  using Handler = int (FtpSession::*)(int code, const TString<char>& text, const NetCall& call);
  struct StateRow {
    FtpState state;
    StreamErrorIndex refusal;
    Handler take;
  };
  static const StateRow kStates[];
  int OnGreeting(int code, const TString<char>& text, const NetCall& call);
  int OnUser(int code, const TString<char>& text, const NetCall& call);
  int OnPass(int code, const TString<char>& text, const NetCall& call);
  int OnCwd(int code, const TString<char>& text, const NetCall& call);
  int OnTypeForRead(int code, const TString<char>& text, const NetCall& call);
  int OnSize(int code, const TString<char>& text, const NetCall& call);
  int OnTypeForWrite(int code, const TString<char>& text, const NetCall& call);
  int OnPasv(int code, const TString<char>& text, const NetCall& call);
  int OnRest(int code, const TString<char>& text, const NetCall& call);
  int OnPortThenRest(int code, const TString<char>& text, const NetCall& call);
  int OnPort(int code, const TString<char>& text, const NetCall& call);
  int OnRestAfterPort(int code, const TString<char>& text, const NetCall& call);
  int OnAllo(int code, const TString<char>& text, const NetCall& call);
  int OnTransferStart(int code, const TString<char>& text, const NetCall& call);
  int OnTransferring(int code, const TString<char>& text, const NetCall& call);

  platform::SocketFd m_control;
  FtpTarget m_target;
  NetHeaderList* m_responseHeaders;
  FtpState m_state = kFtpAwaitGreeting;
  FtpCommand m_lastCommand = kFtpQuit;
  int m_resends = 0;
  int64_t m_fileSize = kNetUnknownLength;
  TString<char> m_command;
  platform::SocketFd m_data = platform::kNoSocket;
  bool m_active = false;  // PORT: m_data listens until the server connects
  uint16_t m_nextPort;
  uint32_t m_serverAddress = 0;
  ReceiveBuffer m_replies;
  FtpReplyReader m_reader;
  bool m_dataReady = false;
  bool m_transferComplete = false;
  // The failing line's code and text, for the response headers.
  TString<char> m_lineCode;
  TString<char> m_lineText;
};

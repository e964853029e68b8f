/*
 * Drives the control connection of one FTP transfer, from the server's greeting to the reply that
 * ends the data. ReadReplies receives bytes, Replies has the reader cut them into whole replies,
 * and OnReply hands each to the handler for m_state, which sets the next state and sends the next
 * command. The usual order is USER, PASS, CWD, TYPE, SIZE for a read, PASV, then REST, ALLO, RETR
 * or STOR as the target needs. A 202 to PASV switches to a listening socket and PORT instead. Once
 * m_dataReady is set, TakeDataSocket hands over the socket that carries the file.
 */
#include "stream/FtpSession.h"

#include <cstring>

#include "framework/foundation/BasicErrors.h"
#include "stream/NetText.h"
#include "stream/StreamErrors.h"

namespace {

using platform::SocketFd;

// Send zeroes the count and Resend raises it, so one command goes out at most five times; the
// fifth transient reply in a row to it fails the session.
constexpr int kMaxResends = 4;
// The local ports an active data connection listens on, in turn.
constexpr uint16_t kFirstActivePort = 4096;
// The last port is 16383, which gives 12288 ports to try before SetUpActive gives up.
constexpr uint16_t kLastActivePort = 0x3FFF;
constexpr int kActiveBacklog = 2;

enum FtpReplyCode : int {
  kReplyDataOpen = 125,
  kReplyOpening = 150,
  kReplyOk = 200,
  kReplyNotNeeded = 202,
  kReplyFileStatus = 213,
  kReplyReady = 220,
  kReplyClosingData = 226,
  kReplyPassive = 227,
  kReplyLoggedIn = 230,
  kReplyFileActionOk = 250,
  kReplyNeedPassword = 331,
  kReplyPendingFurther = 350,
  kReplyNotImplemented = 502,
  kReplyStorageFull = 552,
};

using nettext::IsBlank;
bool IsTransient(int code) { return code >= 400 && code <= 499; }
// There is no upper bound: the parser accepts longer numbers than three digits, and those count as
// refusals too.
bool IsRefusal(int code) { return code >= 500; }

// Transmit supplies the arguments, so a format and its case there must change together. ALLO and
// REST take their number as text made by DecimalText, hence %s.
const char* CommandFormat(FtpCommand command) {
  switch (command) {
    case kFtpUser:
      return "USER %s\r\n";
    case kFtpPass:
      return "PASS %s\r\n";
    case kFtpCwd:
      return "CWD %s\r\n";
    case kFtpSize:
      return "SIZE %s\r\n";
    case kFtpType:
      return "TYPE I\r\n";
    case kFtpPasv:
      return "PASV\r\n";
    case kFtpPort:
      return "PORT %d,%d,%d,%d,%d,%d\r\n";
    case kFtpRetr:
      return "RETR %s\r\n";
    case kFtpStor:
      return "STOR %s\r\n";
    case kFtpAllo:
      return "ALLO %s\r\n";
    case kFtpRest:
      return "REST %s\r\n";
    case kFtpQuit:
      return "QUIT\r\n";
    case kFtpAbor:
      return "ABOR\r\n";
  }
  return "";
}

}  // namespace

// Splits one line, already without its line ending, into code and text. "220 Ready" gives code
// 220, text "Ready" and kFinal; "220-Hello" gives code 220 and kOpensMultiline, with the text left
// unset. A line without leading digits keeps its initial kind and code, and what follows the
// blanks becomes its text.
FtpReplyLine ParseFtpReplyLine(const char* line, int length) {
  FtpReplyLine reply;
  const char* end = line + length;
  const char* p = line;
  while (p < end && IsBlank(*p)) ++p;
  const char* digits = p;
  // At most nine digits are read, so the largest value, 999999999, still fits an int.
  int code = 0;
  while (p < end && *p >= '0' && *p <= '9' && p - digits < 9) code = code * 10 + (*p++ - '0');
  if (p == digits) {
    reply.text.Assign(p, static_cast<int>(end - p));
    return reply;
  }
  reply.code = code;
  reply.codeText.Assign(digits, static_cast<int>(p - digits));
  // The hyphen must touch the digits: "220 - x" is a final reply whose text is "- x".
  if (p < end && *p == '-') {
    reply.kind = FtpReplyLine::kOpensMultiline;
    return reply;
  }
  while (p < end && IsBlank(*p)) ++p;
  reply.text.Assign(p, static_cast<int>(end - p));
  reply.kind = FtpReplyLine::kFinal;
  return reply;
}

// Reads the six numbers between the first '(' and the next ')', blanks allowed around each.
// "Entering Passive Mode (10,0,0,5,19,137)" gives 10, 0, 0, 5, 19, 137. On false, numbers may be
// partly written, so the caller must not use them.
bool ParsePasvText(const char* text, uint8_t numbers[6]) {
  const char* open = std::strchr(text, '(');
  if (!open) return false;
  const char* close = std::strchr(open, ')');
  if (!close) return false;
  const char* p = open + 1;
  for (int i = 0; i < 6; ++i) {
    while (p < close && IsBlank(*p)) ++p;
    if (p == close || *p < '0' || *p > '9') return false;
    int value = 0;
    // The limit is tested after each digit, so value never passes 2559 and a long run of digits
    // cannot overflow it.
    while (p < close && *p >= '0' && *p <= '9')
      if ((value = value * 10 + (*p++ - '0')) > 255) return false;
    numbers[i] = static_cast<uint8_t>(value);
    while (p < close && IsBlank(*p)) ++p;
    if (i < 5 && (p == close || *p++ != ',')) return false;
  }
  // The sixth number must run up to the parenthesis; a seventh makes the text invalid.
  return p == close;
}

// Cuts at the last slash of either kind: "pub/files/a.bin" gives "pub/files" and "a.bin". A bare
// name gets "." as its directory, so the CWD that the session sends still has an argument.
void SplitFtpPath(const char* path, TString<char>* directory, TString<char>* fileName) {
  const char* last = nullptr;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') last = p;
  if (!last) {
    *directory = ".";
    *fileName = path;
    return;
  }
  directory->Assign(path, static_cast<int>(last - path));
  *fileName = last + 1;
}

FtpSession::FtpSession(SocketFd control, const FtpTarget& target, NetHeaderList* responseHeaders)
    : m_control(control),
      m_target(target),
      m_responseHeaders(responseHeaders),
      m_data(platform::SocketOpenTcp()),
      m_nextPort(kFirstActivePort) {
  // The server's address comes from the control connection. PassiveReply connects to it and
  // AcceptData compares callers with it.
  platform::Ipv4Endpoint peer;
  if (platform::SocketPeerEndpoint(control, &peer)) m_serverAddress = peer.address;
}

// Closes the data socket unless TakeDataSocket gave it away; the control socket is not closed
// here.
FtpSession::~FtpSession() { platform::SocketClose(m_data); }

// Ownership passes to the caller. The member is reset so that the destructor does not close a
// descriptor the caller now uses.
SocketFd FtpSession::TakeDataSocket() {
  SocketFd fd = m_data;
  m_data = platform::kNoSocket;
  return fd;
}

// Formats the command from the target and sends it, without touching m_resends, so that Resend can
// share it. The text is built afresh each time, and m_lastCommand changes only after a send that
// succeeded.
int FtpSession::Transmit(FtpCommand command, const NetCall& call) {
  const char* format = CommandFormat(command);
  int n;
  switch (command) {
    case kFtpUser:
      n = m_command.Format(format, m_target.user.Chars());
      break;
    case kFtpPass:
      n = m_command.Format(format, m_target.password.Chars());
      break;
    case kFtpCwd:
      n = m_command.Format(format, m_target.directory.Chars());
      break;
    case kFtpSize:
    case kFtpRetr:
    case kFtpStor:
      n = m_command.Format(format, m_target.fileName.Chars());
      break;
    case kFtpAllo:
      n = m_command.Format(format, nettext::DecimalText(m_target.length).Chars());
      break;
    case kFtpRest:
      n = m_command.Format(format, nettext::DecimalText(m_target.start).Chars());
      break;
    case kFtpPort: {
      platform::Ipv4Endpoint local;
      platform::SocketLocalEndpoint(m_data, &local);
      uint8_t a[4];
      platform::AddressBytes(local.address, a);
      n = m_command.Format(format, a[0], a[1], a[2], a[3], local.port >> 8, local.port & 0xFF);
      break;
    }
    default:
      n = m_command.Format(format);
      break;
  }
  if (n < 0) return kErrOutOfMemory;
  int sent = SocketSend(m_control, m_command.Chars(), m_command.Length(), kNoTimeLimit, call.abort);
  // An abort keeps its own code so the caller can tell it from a lost connection; other send
  // failures become kStreamDropped.
  if (sent < 0) return sent == StreamError(kStreamAborted) ? sent : StreamError(kStreamDropped);
  m_lastCommand = command;
  return 0;
}

// For a new command, which starts with its full allowance of resends. Repeats must go through
// Resend, or the count would never reach its limit.
int FtpSession::Send(FtpCommand command, const NetCall& call) {
  m_resends = 0;
  return Transmit(command, call);
}

// Takes whole lines until one completes a reply. A partial line stays in the buffer for the next
// call, and an open multi-line reply is remembered in members, so a reply may arrive in several
// pieces. "230-Welcome", "Rules apply", "230 Logged in" comes out as one reply with code 230 and
// text "Logged in".
FtpReplyReader::Next FtpReplyReader::Take(ReceiveBuffer* buffer, FtpReplyLine* reply) {
  for (;;) {
    const char* data = buffer->Data();
    const void* lf = std::memchr(data, '\n', static_cast<size_t>(buffer->Available()));
    if (!lf) return Next::kNeedMore;
    const char* end = static_cast<const char*>(lf);
    // Counted before the carriage returns are trimmed, so that Consume removes the line with its
    // whole ending.
    int lineBytes = static_cast<int>(end - data) + 1;
    while (end > data && end[-1] == '\r') --end;
    *reply = ParseFtpReplyLine(data, static_cast<int>(end - data));
    // Must follow the parsing, which reads straight from the buffer's bytes.
    buffer->Consume(lineBytes);
    if (m_multiline) {
      // The reply's lines, its last one included, count against its caps.
      if (++m_lines > kMaxFtpReplyLines || (m_bytes += lineBytes) > kMaxFtpReplyBytes) {
        m_multiline = 0;
        // The line that broke the cap may carry no code of its own, so the opening line's code is
        // reported.
        reply->codeText = m_multilineCode;
        return Next::kTooLong;
      }
      // Inside a multi-line reply only the line that repeats its code, followed by a blank, ends it;
      // that last line is the reply.
      if (reply->kind == FtpReplyLine::kFinal && reply->code == m_multiline) {
        m_multiline = 0;
        return Next::kReply;
      }
      continue;
    }
    if (reply->kind != FtpReplyLine::kOpensMultiline) return Next::kReply;
    // A nonzero m_multiline marks a reply as open, and is also the code its last line must repeat.
    m_multiline = reply->code;
    m_multilineCode = reply->codeText;
    m_lines = 1;
    m_bytes = lineBytes;
  }
}

// kWhatHasArrived is never reached, so with that goal ReadReplies runs until the budget is spent,
// the receive yields nothing or a reply fails.
bool FtpSession::Reached(FtpGoal goal) const {
  switch (goal) {
    case FtpGoal::kDataConnection:
      return m_dataReady;
    case FtpGoal::kTransferComplete:
      return m_transferComplete;
    case FtpGoal::kWhatHasArrived:
      break;
  }
  return false;
}

// Returns 0 also when the goal was not reached, so the caller has to check the session's state as
// well. Replies handles all the complete lines received before the goal is tested again: a 150 and
// a 226 arriving together set both m_dataReady and m_transferComplete.
int FtpSession::ReadReplies(const NetCall& call, NetBudget* budget, FtpGoal goal) {
  while (!Reached(goal)) {
    int pass = budget->Pass();
    if (pass == NetBudget::kSpent) return 0;
    if (pass != 0) return pass;
    // Replies has already removed the complete lines, so what fills the buffer is one unfinished
    // line; one that outgrows the cap fails the negotiation.
    if (!m_replies.MakeRoom(kFtpReplyStep, kMaxFtpReplyBytes)) return Fail(kStreamFtpNegotiation);
    int n =
        SocketReceive(m_control, m_replies.FreeSpace(), m_replies.FreeCount(), budget->ForSocket(), budget->Abort());
    // While data flows, a control connection that has gone quiet or closed leaves the data
    // connection to decide.
    if (n < 0) return goal == FtpGoal::kWhatHasArrived ? 0 : n;
    if (n == 0) return 0;
    m_replies.Commit(n);
    if (int rc = Replies(call)) return rc;
  }
  return 0;
}

// Handles replies until the buffer holds no complete one or one of them fails.
int FtpSession::Replies(const NetCall& call) {
  for (;;) {
    FtpReplyLine reply;
    FtpReplyReader::Next next = m_reader.Take(&m_replies, &reply);
    if (next == FtpReplyReader::Next::kNeedMore) return 0;
    const bool tooLong = next == FtpReplyReader::Next::kTooLong;
    // A line without a code is recorded as "0", so the error-code header has a value in that case
    // too.
    m_lineCode = tooLong || reply.kind != FtpReplyLine::kNoCode ? reply.codeText : TString<char>("0");
    m_lineText = reply.text;
    int rc;
    // A code of zero, as in "000 x", is refused like a line that has none.
    if (tooLong || reply.kind == FtpReplyLine::kNoCode || reply.code == 0)
      rc = Fail(kStreamFtpNegotiation);
    else
      rc = OnReply(reply.code, reply.text, call);
    // The last reply is recorded whatever went wrong in its handler: a data connection that fails
    // after a 227 is reported with that 227 and its text.
    if (rc < 0) {
      m_responseHeaders->Append("error-code", m_lineCode.Chars());
      m_responseHeaders->Append("error-string", m_lineText.Chars());
      return rc;
    }
  }
}

int FtpSession::Fail(StreamErrorIndex entry) { return StreamError(entry); }

// m_state stays as it is, so the answer to the repeated command reaches the same handler.
int FtpSession::Resend(const NetCall& call) {
  if (m_resends == kMaxResends) return Fail(kStreamFtpNegotiation);
  ++m_resends;
  return Transmit(m_lastCommand, call);
}

// The state machine: one row per state, with the reply handler of that state and the entry that the
// replies of 500 and above it does not take fail with. A handler answers kNotTaken for a reply it does
// not act on; replies below 400 that no handler takes are passed over while the session waits on.
const FtpSession::StateRow FtpSession::kStates[] = {
    {kFtpAwaitGreeting, kStreamFtpNegotiation, &FtpSession::OnGreeting},
    {kFtpAwaitUser, kStreamFtpAnonymousDenied, &FtpSession::OnUser},
    {kFtpAwaitPass, kStreamFtpAnonymousDenied, &FtpSession::OnPass},
    {kFtpAwaitCwd, kStreamFtpNoSuchFile, &FtpSession::OnCwd},
    {kFtpAwaitTypeForRead, kStreamFtpNegotiation, &FtpSession::OnTypeForRead},
    {kFtpAwaitSize, kStreamFtpNegotiation, &FtpSession::OnSize},
    {kFtpAwaitTypeForWrite, kStreamFtpNegotiation, &FtpSession::OnTypeForWrite},
    {kFtpAwaitRest, kStreamCannotSeek, &FtpSession::OnRest},
    {kFtpAwaitPortThenRest, kStreamFtpNegotiation, &FtpSession::OnPortThenRest},
    {kFtpAwaitPasv, kStreamFtpNegotiation, &FtpSession::OnPasv},
    {kFtpAwaitPort, kStreamFtpNegotiation, &FtpSession::OnPort},
    {kFtpAwaitRestAfterPort, kStreamFtpNegotiation, &FtpSession::OnRestAfterPort},
    {kFtpAwaitAllo, kStreamFtpNegotiation, &FtpSession::OnAllo},
    {kFtpAwaitTransferStart, kStreamFtpNoSuchFile, &FtpSession::OnTransferStart},
    {kFtpTransferring, kStreamFtpNegotiation, &FtpSession::OnTransferring},
};

// Transient replies are dealt with before the table, so handlers never see a 4xx. A 550 while
// waiting on CWD is not taken by OnCwd and fails with that row's kStreamFtpNoSuchFile.
int FtpSession::OnReply(int code, const TString<char>& text, const NetCall& call) {
  if (IsTransient(code)) return Resend(call);
  for (const StateRow& row : kStates) {
    if (row.state != m_state) continue;
    int rc = (this->*row.take)(code, text, call);
    if (rc != kNotTaken) return rc;
    return IsRefusal(code) ? Fail(row.refusal) : 0;
  }
  return 0;
}

int FtpSession::OnGreeting(int code, const TString<char>&, const NetCall& call) {
  if (code != kReplyReady) return kNotTaken;
  call.Report(kNetStateLoggingIn);
  m_state = kFtpAwaitUser;
  return Send(kFtpUser, call);
}

int FtpSession::OnUser(int code, const TString<char>& text, const NetCall& call) {
  // The server wants no password: OnPass takes the same 230 and goes straight on to CWD.
  if (code == kReplyLoggedIn) return OnPass(code, text, call);
  if (code != kReplyNeedPassword) return kNotTaken;
  m_state = kFtpAwaitPass;
  return Send(kFtpPass, call);
}

int FtpSession::OnPass(int code, const TString<char>&, const NetCall& call) {
  if (code != kReplyLoggedIn) return kNotTaken;
  call.Report(m_target.mode == kNetRead ? kNetStateFindingFile : kNetStateChangingDirectory);
  m_state = kFtpAwaitCwd;
  return Send(kFtpCwd, call);
}

int FtpSession::OnCwd(int code, const TString<char>&, const NetCall& call) {
  if (code != kReplyFileActionOk) return kNotTaken;
  m_state = m_target.mode == kNetRead ? kFtpAwaitTypeForRead : kFtpAwaitTypeForWrite;
  return Send(kFtpType, call);
}

int FtpSession::OnTypeForRead(int code, const TString<char>&, const NetCall& call) {
  if (code != kReplyOk) return kNotTaken;
  m_state = kFtpAwaitSize;
  return Send(kFtpSize, call);
}

// The size, or the word that there is none to give; then the data connection is negotiated.
int FtpSession::OnSize(int code, const TString<char>& text, const NetCall& call) {
  // Only a 213 sets m_fileSize; after 502 or 202 the session goes on with the size it had. Any
  // other refusal, such as 550, fails through the state's row.
  if (code == kReplyFileStatus)
    m_fileSize = nettext::LeadingDecimal(text.Chars());
  else if (code != kReplyNotImplemented && code != kReplyNotNeeded)
    return kNotTaken;
  call.Report(kNetStateNegotiating);
  m_state = kFtpAwaitPasv;
  return Send(kFtpPasv, call);
}

// Binary type for a store; a size or a "not needed" that comes instead leads on as it does for a
// retrieval. A refusal ends the store: the file would go out in another type.
int FtpSession::OnTypeForWrite(int code, const TString<char>& text, const NetCall& call) {
  // This test must come first, because OnSize would accept a 502 and carry on.
  if (IsRefusal(code)) return kNotTaken;
  // OnSize does not take a 200, so it is passed as 202, which moves on to PASV without reading a
  // size.
  return OnSize(code == kReplyOk ? kReplyNotNeeded : code, text, call);
}

int FtpSession::OnPasv(int code, const TString<char>& text, const NetCall& call) {
  if (code == kReplyPassive) return PassiveReply(text, call);
  // Only a 202 leads to an active connection; a refusal of PASV fails the session.
  if (code == kReplyNotNeeded) return SetUpActive(call);
  return kNotTaken;
}

int FtpSession::OnRest(int code, const TString<char>&, const NetCall& call) {
  return code == kReplyPendingFurther ? TransferCommand(call) : kNotTaken;
}

int FtpSession::OnPortThenRest(int code, const TString<char>&, const NetCall& call) {
  // REST waits for the answer to PORT, so that one command is outstanding at a time and each reply
  // can be matched to its state.
  if (code != kReplyOk) return kNotTaken;
  m_state = kFtpAwaitRestAfterPort;
  return Send(kFtpRest, call);
}

int FtpSession::OnPort(int code, const TString<char>&, const NetCall& call) {
  return code == kReplyOk ? TransferCommand(call) : kNotTaken;
}

int FtpSession::OnRestAfterPort(int code, const TString<char>& text, const NetCall& call) {
  // The state differs from kFtpAwaitRest only in its row: a refusal here fails with
  // kStreamFtpNegotiation, not kStreamCannotSeek.
  return OnRest(code, text, call);
}

// Whatever the server says to ALLO, the file follows.
int FtpSession::OnAllo(int, const TString<char>&, const NetCall& call) {
  // The code is not looked at, so even a 502 leads on to STOR and the row's refusal entry goes
  // unused. A 4xx does not get here, since OnReply repeats ALLO for it.
  call.Report(kNetStateSendingFile);
  m_state = kFtpAwaitTransferStart;
  return Send(kFtpStor, call);
}

int FtpSession::OnTransferStart(int code, const TString<char>&, const NetCall& call) {
  if (code != kReplyDataOpen && code != kReplyOpening) return kNotTaken;
  m_state = kFtpTransferring;
  // An active data connection is taken once the server has said it opens it, so a refusal of the
  // transfer command is heard instead of waiting for a connection that never comes.
  if (m_active)
    if (int rc = AcceptData(call)) return rc;
  // Set after the accept, so that a reached kDataConnection goal means m_data is the connected
  // socket and not the listener.
  m_dataReady = true;
  return 0;
}

int FtpSession::OnTransferring(int code, const TString<char>&, const NetCall&) {
  if (code == kReplyStorageFull) return Fail(kStreamFtpStorageFull);
  // Either 226 or 250 completes the transfer, whichever comes first.
  if (code != kReplyClosingData && code != kReplyFileActionOk) return kNotTaken;
  m_transferComplete = true;
  return 0;
}

// Connects the data socket before any transfer command is sent. The last two numbers are the port,
// high byte first: 19,137 is 19 * 256 + 137 = 5001.
int FtpSession::PassiveReply(const TString<char>& text, const NetCall& call) {
  uint8_t numbers[6];
  if (!ParsePasvText(text.Chars(), numbers)) return Fail(kStreamFtpNegotiation);
  // Only the port is taken from the answer: the data connection goes to the server the control
  // connection talks to, whatever address the answer names.
  platform::Ipv4Endpoint to{m_serverAddress, static_cast<uint16_t>(numbers[4] << 8 | numbers[5])};
  int rc = SocketConnect(m_data, to, kNoTimeLimit, call.abort);
  if (rc == StreamError(kStreamAborted)) return rc;
  if (rc != 0) return Fail(kStreamFtpNoDataConnection);
  // A transfer from the beginning skips REST, so a server without it can still serve whole files.
  if (m_target.start > 0) {
    m_state = kFtpAwaitRest;
    return Send(kFtpRest, call);
  }
  return TransferCommand(call);
}

// Listens on the local address of the control connection, the one this host already uses towards
// the server. The socket must be listening before PORT goes out, since the server may connect any
// time after the transfer command.
int FtpSession::SetUpActive(const NetCall& call) {
  platform::Ipv4Endpoint local;
  if (!platform::SocketLocalEndpoint(m_control, &local)) return Fail(kStreamFtpNegotiation);
  bool bound = false;
  // Tries each port of the range at most once, starting at m_nextPort and going from 16383 back to
  // 4096.
  for (int tried = 0; tried <= kLastActivePort - kFirstActivePort && !bound; ++tried) {
    bound = platform::SocketBind(m_data, platform::Ipv4Endpoint{local.address, m_nextPort});
    if (!bound) m_nextPort = m_nextPort == kLastActivePort ? kFirstActivePort : m_nextPort + 1;
  }
  if (!bound || !platform::SocketListen(m_data, kActiveBacklog)) return Fail(kStreamFtpNegotiation);
  // Tells OnTransferStart that it still has to accept the server's connection.
  m_active = true;
  m_state = m_target.start > 0 ? kFtpAwaitPortThenRest : kFtpAwaitPort;
  return Send(kFtpPort, call);
}

// Waits, with no time limit but open to an abort, until a connection comes from the server's
// address; others are closed and the wait goes on.
int FtpSession::AcceptData(const NetCall& call) {
  for (;;) {
    SocketFd accepted = platform::kNoSocket;
    platform::Ipv4Endpoint peer;
    int rc = SocketAccept(m_data, &accepted, &peer, kNoTimeLimit, call.abort);
    if (rc == StreamError(kStreamAborted)) return rc;
    if (rc < 0) return Fail(kStreamFtpNoDataConnection);
    if (peer.address == m_serverAddress) {
      // The accepted connection takes the listener's place in m_data, so TakeDataSocket and the
      // destructor treat active and passive transfers alike.
      platform::SocketClose(m_data);
      m_data = accepted;
      m_active = false;
      return 0;
    }
    platform::SocketClose(accepted);  // not the server: whoever it is gets nothing
  }
}

// Called once the data route is set up and any REST has been accepted. A read sends RETR; a store
// sends STOR, after ALLO when its length is known.
int FtpSession::TransferCommand(const NetCall& call) {
  if (m_target.mode == kNetRead) {
    call.Report(kNetStateRetrieving);
    m_state = kFtpAwaitTransferStart;
    return Send(kFtpRetr, call);
  }
  // A negative length means the size is unknown, which leaves ALLO no number to announce.
  if (m_target.length < 0) {
    call.Report(kNetStateSendingFile);
    m_state = kFtpAwaitTransferStart;
    return Send(kFtpStor, call);
  }
  m_state = kFtpAwaitAllo;
  return Send(kFtpAllo, call);
}

// HandOverProtocol: what a second start (or another program of the same user) sends the running
// player over the hand-over socket, and what it gets back.
//
// One request per connection, one answer, then the connection ends. All numbers are little-endian.
//
// Request: a 16-byte head, then its payload.
//   bytes 0-3   magic "ZB2H"
//   bytes 4-7   kind: 1 a command line, 2 an execute text, 3 a numbered message
//   bytes 8-11  the payload's length, at most kMaxPayloadBytes
//   bytes 12-15 0
// Payloads:
//   command line   the arguments, each ended by a NUL (none: an empty payload), at most kMaxArguments;
//                  the program's own name is not among them. Texts are UTF-8 (a byte that begins no
//                  valid sequence stands for the character of its value).
//   execute text   a command line as one text, split at blanks outside double quotes
//   message        the message number (4 bytes), 4 bytes 0, the first parameter (8 bytes unsigned) and
//                  the second (8 bytes signed): exactly 24 bytes
// Answer: 16 bytes: magic "ZB2A", the status (4 bytes, HandOverStatus), the value (8 bytes signed):
//   a command line 0; an execute text 0x8000 (accepted); a message what the player answered.
//
// Threading: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kHandOverHeadBytes = 16;
constexpr size_t kHandOverAnswerBytes = 16;
// Bounds of what a request may carry: a command line of any length a shell passes on fits.
constexpr uint32_t kMaxPayloadBytes = 1u << 20;
constexpr size_t kMaxArguments = 16384;
constexpr size_t kMessagePayloadBytes = 24;
// What an accepted execute text answers.
constexpr int64_t kExecuteAccepted = 0x8000;

enum class HandOverKind : uint32_t { CommandLine = 1, Execute = 2, Message = 3 };

enum class HandOverStatus : int32_t {
  Handled = 0,  // the player took the request; the value is its answer
  Dropped = 1,  // the player runs without a GUI object to take it: the request is lost
  Closing = 2,  // the player is not running yet or any more: try again (a new start may take over)
};

struct HandOverRequest {
  HandOverKind kind = HandOverKind::CommandLine;
  std::vector<std::string> arguments;  // CommandLine
  std::string text;                    // Execute
  uint32_t message = 0;                // Message
  uint64_t first = 0;
  int64_t second = 0;
};

struct HandOverAnswer {
  HandOverStatus status = HandOverStatus::Dropped;
  int64_t value = 0;
};

std::string EncodeCommandLine(const std::vector<std::string>& arguments);
std::string EncodeExecute(const std::string& text);
std::string EncodeMessage(uint32_t message, uint64_t first, int64_t second);
std::string EncodeAnswer(const HandOverAnswer& answer);

// Reading a request as its bytes arrive: Incomplete while more are needed (*need tells how many
// bytes the request has in all, once the head is in), Done with *request filled, Refused for a
// request out of form or beyond the bounds (nothing more is read then).
enum class ParseState { Incomplete, Done, Refused };
ParseState ParseRequest(const std::string& bytes, size_t* need, HandOverRequest* request);
// An answer of kHandOverAnswerBytes bytes; false when it is out of form.
bool ParseAnswer(const std::string& bytes, HandOverAnswer* answer);

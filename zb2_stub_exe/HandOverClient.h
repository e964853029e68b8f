// HandOverClient: a second start's end of the hand-over (HandOverProtocol.h): one attempt to reach the
// running player at its socket, send a request and wait for its answer. The wait has no time limit, as
// a message sent to another program's window has none: the player answers once it has handled the
// request, and a player that ends closes the connection, which ends the wait too.
//
// Threading: any thread; nothing is kept between calls.
#pragma once

#include <string>

#include "zb2_stub_exe/HandOverProtocol.h"

enum class HandOverAttempt {
  NotListening,  // nobody listens at the socket (yet, or any more)
  Connected,     // someone listens; nothing was to be sent
  Answered,      // the answer is in *answer
  NoAnswer,      // the connection ended without an answer (refused, or the player went away)
};

// request: the encoded request, or empty to only find out whether a player listens.
HandOverAttempt TryHandOver(const std::string& socketPath, const std::string& request, HandOverAnswer* answer);

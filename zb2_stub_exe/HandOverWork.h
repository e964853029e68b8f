// HandOverWork: what a handed-over request does in the running player, on the GUI thread: the GUI
// object (gui/IQuarnGui.h), asked for afresh each time and let go after, takes command lines and
// execute texts from their first word on, and the numbered messages from kMessageFirstUser up.
//
// Answers: without a GUI object the request is Dropped (it is lost, as the player cannot take it);
// a command line answers 0, an execute text kExecuteAccepted, a message what the GUI object answered
// when it knew the message and else 0, as does a message below kMessageFirstUser, which the GUI object
// is not asked.
#pragma once

#include "framework/foundation/TArray.h"
#include "zb2_stub_exe/HandOverProtocol.h"

HandOverAnswer RunHandOver(const HandOverRequest& request);

// The words of an execute text: split at blanks outside double quotes, a tab kept in its word.
StringArrayW SplitCommandText(const std::string& utf8);

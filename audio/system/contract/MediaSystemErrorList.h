// The "MediaSystem" error set every audio library registers: one list makes
// both the positions (MediaSystemErrorIndex, which MediaSystemError turns into
// this process's codes) and the texts the set is registered with, so the two
// cannot drift apart.
//
//   return MediaSystemError(kMsWrongState);  // never a bare number
#pragma once

// X(name, text), in position order from 0.
#define ZB_MEDIA_SYSTEM_ERRORS(X)                                                                                      \
  X(kMsAlreadyInState, "the audio system is already in this state")                                                    \
  X(kMsNoEndpoint, "no final destination was selected for the media to arrive at")                                     \
  X(kMsNoReader, "no stream reader was found which could read this stream")                                            \
  X(kMsModuleRefused, "a module refused to be inserted into the media chain")                                          \
  X(kMsIncompleteChain, "an incomplete chain can't be used")                                                           \
  X(kMsWrongState, "the operation you attempted is only valid in a state which the chain currently is not in")         \
  X(kMsUnknownState, "the state you asked the system to transition into is unknown by one or more of the components")  \
  X(kMsIncompatibleFormat, "the format a module is providing is incompatible with the module it is providing it to")   \
  X(kMsNeedsChain,                                                                                                     \
    "the module was unable to perform the requested function as it needs to be attached to a chain to do so")          \
  X(kMsNoMorePackets, "no more packets were available downstream to complete the request")                             \
  X(kMsUnsupportedForFormat, "this action is unsupported while decoding data of the current format and source")        \
  X(kMsCannotSeek, "the current format or source doesn't support seeking")                                             \
  X(kMsDeviceFailed, "the sound device was unable to complete this request")                                           \
  X(kMsChainIncomplete, "the chain could not be completely built for this data stream")                                \
  X(kMsNoPlugin, "there is no plugin which can handle this media type")                                                \
  X(kMsEndpointRefusesFormat, "the output device is unable to handle audio of the format that the decoder provides")   \
  X(kMsFilterGetInput, "the audio chain could not be built because a filter's GetInput method failed")                 \
  X(kMsFilterGetOutput, "the audio chain could not be built because a filter's GetOutput method failed")               \
  X(kMsFilterStateChange, "the audio chain could not be built because a filter's StateChange method failed")           \
  X(kMsFilterFormatDetection,                                                                                          \
    "the audio chain could not be built because a filter's StateChange method for the format detection state "         \
    "failed")                                                                                                          \
  X(kMsFilterCanHandle, "the audio chain could not be built because a filter's CanHandle method failed")               \
  X(kMsFilterRegisterCallback, "the audio chain could not be built because a filter's RegisterCallback method failed") \
  X(kMsEndpointFormatDetection,                                                                                        \
    "the audio chain could not be built because an endpoints's StateChange method for the format detection state "     \
    "failed")                                                                                                          \
  X(kMsEndpointGetInput, "the audio chain could not be built because an endpoints's GetInput method failed")           \
  X(kMsEndpointCanHandle, "the audio chain could not be built because an endpoints's CanHandle method failed")         \
  X(kMsScanTooCostly, "this media type is too difficult to scan for information")

// Positions in the set; kMediaSystemErrorCount is its size.
enum MediaSystemErrorIndex : int {
// Each row of the list shrinks to its name and a comma here; the text is dropped. No enumerator is
// given a value, so the language numbers them from 0 in row order: kMsAlreadyInState is 0,
// kMsNoEndpoint 1, and kMsWrongState, the sixth row, 5. The closing kMediaSystemErrorCount takes
// the value after the last row, 25 + 1 = 26, so it must stay behind the expansion. A new row at
// the end of the list leaves the earlier positions alone, while one put in the middle moves every
// position after it. The helper macro is undefined again right away, so includers keep only the
// list macro, which they can expand with a macro of their own.
#define ZB_MEDIA_SYSTEM_ERROR_POSITION(name, text) name,
  ZB_MEDIA_SYSTEM_ERRORS(ZB_MEDIA_SYSTEM_ERROR_POSITION)
#undef ZB_MEDIA_SYSTEM_ERROR_POSITION
      kMediaSystemErrorCount
};

// Stops the build when a row is added or removed, since the position is what MediaSystemError
// receives and other headers of the contract speak of error 5 by its number. A row inserted before
// kMsWrongState would make it 6; a row appended after kMsScanTooCostly leaves the three positions
// alone but raises the count to 27, so the 26 here has to be changed along with the list. Order
// between the pinned rows is kept by hand: exchanging positions 8 and 9 would leave all four
// compared values as they are.
static_assert(kMsWrongState == 5 && kMsIncompatibleFormat == 7 && kMsScanTooCostly == 25 &&
                  kMediaSystemErrorCount == 26,
              "the positions are the set's");

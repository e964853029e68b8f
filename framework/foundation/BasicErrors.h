// The "Basic Errors" set: the codes every component shares, -1 to -26. One
// list makes both the named codes and the texts the framework registers, so
// the two cannot drift apart. Code -26 has no text: it only reserves its place
// so the set spans -1 to -26.
//
//   return kErrNotFound;     // never the bare number -5
#pragma once

// X(name, text), in code order from -1 down.
#define ZB_BASIC_ERRORS(X)                                                                                  \
  X(kErrUnknown, "unknown error")                                                                           \
  X(kErrUnimplemented, "this functionality is unimplemented")                                               \
  X(kErrOutOfMemory, "out of memory")                                                                       \
  X(kErrOutOfResources, "out of system resources")                                                          \
  X(kErrNotFound, "not found")                                                                              \
  X(kErrAlreadyExists, "already exists")                                                                    \
  X(kErrReadFailed, "could not read file")                                                                  \
  X(kErrWriteFailed, "could not write to file")                                                             \
  X(kErrInvalidParameter, "invalid parameter to call")                                                      \
  X(kErrDiskFull, "disk write failed (disk full?)")                                                         \
  X(kErrFileIo, "file I.O error")                                                                           \
  X(kErrAlreadyInitialized, "already initialized")                                                          \
  X(kErrNotInitialized, "not initialized")                                                                  \
  X(kErrUnknownVersion, "unknown version of object requested")                                              \
  X(kErrUnknownType, "unknown type of object requested")                                                    \
  X(kErrWrongFileType, "type of file specified is not correct")                                             \
  X(kErrResourceUnavailable, "resource not available/found")                                                \
  X(kErrNotImplemented, "this function has not been implemented")                                           \
  X(kErrLibraryMissing, "a required library file can not be found")                                         \
  X(kErrTimedOut, "the action took to long so it was terminated")                                           \
  X(kErrOutOfRange, "a value provided was not within the allowed range")                                    \
  X(kErrMustOpenFirst, "you must open first")                                                               \
  X(kErrMustCloseFirst, "you must close first")                                                             \
  X(kErrCrashed, "the component crashed")                                                                   \
  X(kErrPermissionDenied, "you do not have permission from the operating system to perform this operation") \
  X(kErrReserved, nullptr)

namespace basic_errors_detail {
enum Position : int {
#define ZB_BASIC_ERROR_POSITION(name, text) name##Position,
  ZB_BASIC_ERRORS(ZB_BASIC_ERROR_POSITION)
#undef ZB_BASIC_ERROR_POSITION
      kCount
};
}  // namespace basic_errors_detail

// The codes: 0 is success, and the n-th entry of the list is -n.
enum BasicError : int {
  kOk = 0,
#define ZB_BASIC_ERROR_CODE(name, text) name = -(basic_errors_detail::name##Position + 1),
  ZB_BASIC_ERRORS(ZB_BASIC_ERROR_CODE)
#undef ZB_BASIC_ERROR_CODE
};

constexpr int kBasicErrorCount = basic_errors_detail::kCount;
static_assert(kErrNotFound == -5 && kErrUnknownType == -15 && kErrOutOfRange == -21 && kErrReserved == -26,
              "the codes are the set's positions");

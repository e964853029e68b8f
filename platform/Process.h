#pragma once
// Process: environment variables, the current directory, the program's and a library's path, the host
// name, the OS version record, the user, and starting another program.
//
// Threading: any thread may call any function. GetEnvironment and SetEnvironment hold one lock per
// copy of this layer (each component library has its own), so they are safe against each other within a
// library; the C library's getenv, and another library's copy of this layer, are not held off: the
// environment is meant to be set early, by the program, before its threads read it. The current
// directory is the process's: changing it affects every thread.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

bool GetEnvironment(const char* name, std::string* value);  // false for a null or invalid name, or unset
bool SetEnvironment(const char* name, const char* value);    // a null value unsets; false for a bad name
bool GetCurrentDir(std::string* out);
bool SetCurrentDir(const char* path);
std::string ExecutablePath();                           // absolute; empty on failure
std::string ModulePathOf(const void* addressInModule);  // the library (or program) holding that
                                                        // address, absolute and canonical; empty when none
std::string HostName();

// The OS version record: always the NT family (platformId 2), version 5.1, build 2600, so the code
// above takes its 16-bit text paths and the NT 5 rows of its version tables.
struct OsVersion {
  uint32_t platformId;
  uint32_t major;
  uint32_t minor;
  uint32_t build;
};
OsVersion GetOsVersion();

std::string RealPath(const char* path);
// Writes text to the process's standard error as it is, all of it unless the stream fails.
void WriteStandardError(const std::string& text);  // absolute, canonical (links resolved); empty when missing
uint32_t CurrentUserId();

// Starts the program arguments[0] (a path; the search path is not used) with the arguments as its
// argument vector, this process's environment, the default signal dispositions and no blocked
// signal, and does not wait for it. True once the new process runs the program; false when it could
// not be started or the program could not be run, with the reason in *error (may be null). *pid (may
// be null) is the new process's id, for a caller that wants to wait for it.
bool StartProcess(const std::vector<std::string>& arguments, int* pid, std::string* error);

// Opens a document or address with the desktop's handler for it: "xdg-open" found along PATH, with
// the target as its one argument, and waits for it to end. True when it ended with 0 (the handler
// was started).
bool OpenWithDesktop(const std::string& target);

}  // namespace platform

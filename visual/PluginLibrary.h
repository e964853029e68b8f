// PluginLibrary: one load of a plug-in library, plain or attached (its DLLAttach called with 1 after
// the load and with -1 before it is freed). Two loads of one file answer the same handle, which is
// how a loaded plug-in is recognised whatever path names it.
//
// One owner at a time; the owner serialises calls.
#pragma once

#include <string>

namespace visual {

enum class PluginAttach { kPlain, kAttach };

class PluginLibrary {
 public:
  PluginLibrary() = default;
  ~PluginLibrary() { Unload(); }
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // 0, or the load's error: -1 the file is missing, -2 out of memory, -3 anything else (also a
  // refused DLLAttach).
  int Load(const std::string& path, PluginAttach attach);
  void Unload();
  void* Symbol(const char* name) const;
  void* Handle() const { return m_handle; }
  bool IsLoaded() const { return m_handle != nullptr; }

 private:
  void* m_handle = nullptr;
  bool m_attached = false;
};

}  // namespace visual

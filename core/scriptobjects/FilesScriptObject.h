// FilesScriptObject: the player's file associations (IFileAssociations.h)
// and the script object "files" (class "Helper functions for loading files
// through the OS") through which skin scripts make, remove and ask for them:
// RegisterFileAssociation (extension, verb list, description),
// UnregisterFileAssociation (extension) and IsFileAssociationRegistered
// (extension). The core's class object makes a new one for each request of
// KIND_FilesScriptObject and hands out its IFileAssociations face.
//
// A verb list is split into words at commas, blanks and tabs (double quotes
// group, a backslash escapes the next character); each word is "open" or
// "add" without regard to case, and an empty list means both. A list of
// separators alone names no verb and is refused, as a wrong word is (a
// registration never removes).
//
// Faces: IFileAssociations, the host face; the aggregated script object and
// the private face IID_FilesScriptHost from the extensions. Threading: the
// executable path has a lock of its own; the rest is IFileAssociations.h's.
#pragma once

#include <mutex>

#include "core/scriptobjects/IFileAssociations.h"
#include "framework/foundation/ExtensionHostObject.h"

// {B71783CC-F5D6-4E96-BF73-DB5F2AB14ED1}: the object's private face (its
// IFileAssociations, counted), answered to nobody but its own methods.
inline constexpr Guid IID_FilesScriptHost = {
    0xB71783CC, 0xF5D6, 0x4E96, {0xBF, 0x73, 0xDB, 0x5F, 0x2A, 0xB1, 0x4E, 0xD1}};

class FilesScriptObject final
    : public ExtensionHostObject<FilesScriptObject, IFileAssociations, IExtensionHost, OwnExtension> {
 public:
  using Text = TString<unsigned short>;

  // The second step of construction, once the object is counted: the script
  // object and its methods. Without the markup module the associations are
  // still served through IFileAssociations.
  void Build();

  int SetExecutablePath(const Text& path) override;
  int SetAssociation(const Text& extension, uint32_t verbs, const Text& description) override;
  int GetAssociation(const Text& extension) override;

  void* GetInterface(const Guid& iid) override;

 private:
  friend class ExtensionHostObject<FilesScriptObject, IFileAssociations, IExtensionHost, OwnExtension>;
  static constexpr int kNoFaceAnswer = kErrUnknownType;
  ~FilesScriptObject() { ReleaseExtensions(); }

  Text ExecutablePath();

  std::mutex m_lock;  // guards m_executable
  Text m_executable;
};

// IQuarnGui: the GUI object, the one service object of the user interface that the rest of the
// player reaches it through: the root script object ":zimbrel", the receiver of command lines (at
// start, from a second start, as execute texts) and of the numbered messages the launcher hands
// over, the add-files queue, and an extension host that carries the status hub (gui/IStatusListener.h).
// The application class's object hands out the one instance: CreateInstance of CLSID_Zimbrel2 with
// IID_QuarnGui.
//
// Threading: command lines, messages and script work run on the calling thread, which is the GUI
// thread in practice; QueueFiles may be called from any thread.
//
// Ownership: QueryInterface answers the object's other faces (the extension host by its id, every
// other id from its extensions, newest first) and never IID_QuarnGui itself; the class object hands
// that face out directly. The object is destroyed at its last Release.
//
// Slots after the three IQorObject slots (QueryInterface answers 0 or -1 here):
//   3 GetAddFileFlags(out)   the out word (AddFileFlags): the preferences "append" and
//                            "playimmediately" of "zimbrel/player", each on when missing
//   4 SetListener(listener, add)  0; -9 for a null listener or the removal of one not listed
//   5 QueueFiles(playlist, files, flags, firstNamesPlaylist)  0; an empty list queues nothing
//   6 HandleCommandLine(arguments, first)  whether some argument had an effect; the arguments are
//                            read from index first on (0 for a handed-over command line, which holds
//                            no program name; 1 at start)
//   7 GetAppDirectory(out)   the out string: the executable's folder, empty without an application
//   8 CreateInterfaceWindow(out, package, resource, interface, window, parent, flags, properties)
//                            the out pointer; a window of an interface package's ZML resource
//   9 HandleMessage(message, first, second, handled)  the message's answer; *handled tells whether
//                            the object knew the message (the launcher answers 0 for one it did not)
//  10 RegisterScriptObject(object, add)  non-negative when done; the object's error when it is no
//                            script object
//  11 RemoveScriptObjects()  every child of ":zimbrel" detached and released
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"

// {F162D629-2EE1-4620-BB79-C6C50E1424F7} the application class "Zimbrel2"
inline constexpr Guid CLSID_Zimbrel2 = {0xF162D629, 0x2EE1, 0x4620, {0xBB, 0x79, 0xC6, 0xC5, 0x0E, 0x14, 0x24, 0xF7}};
// {F42CDE00-5A08-4932-A8EE-F28AAB987466} the GUI object
inline constexpr Guid IID_QuarnGui = {0xF42CDE00, 0x5A08, 0x4932, {0xA8, 0xEE, 0xF2, 0x8A, 0xAB, 0x98, 0x74, 0x66}};

// What an add-files job does with the entries it adds.
enum AddFileFlags : uint32_t {
  kAddFilesAppend = 1,   // the target keeps its entries; clear: it is emptied first
  kAddFilesPlayNow = 2,  // the player of the playlist's name plays once the job is done
};

// The numbered messages the launcher hands to HandleMessage.
enum QuarnGuiMessage : uint32_t {
  kMessageFirstUser = 0x400,             // messages below are not the GUI object's
  kMessageMinimiseAll = 0x8228,          // 0; every open interface window is minimised
  kMessageGetPlayState = 0x9002,         // 0 playing, 1 paused, 2 stopped; 0 without a player
  kMessageGetPlaylistLength = 0x9004,    // the number of entries of playlist "default"
  kMessageGetPlaylistPosition = 0x9005,  // the index of player "default"'s entry in it
};

// A menu window's face for the GUI object's news: event 128, the installed interfaces changed.
class IGuiListener {
 public:
  virtual int OnGuiEvent(int32_t code, uintptr_t first, uintptr_t second) = 0;
  virtual void Destroy() = 0;

 protected:
  ~IGuiListener() = default;
};

class IArchive;
class IElement;
class IWindowPropertySet;

class IQuarnGui : public IQorObject {
 public:
  virtual uint32_t* GetAddFileFlags(uint32_t* out) = 0;
  virtual int SetListener(IGuiListener* listener, bool add) = 0;
  virtual int QueueFiles(const unsigned short* playlist, const StringArrayW& files, uint32_t flags,
                         bool firstNamesPlaylist) = 0;
  virtual bool HandleCommandLine(const StringArrayW& arguments, int32_t first) = 0;
  virtual TString<unsigned short>* GetAppDirectory(TString<unsigned short>* out) = 0;
  virtual IElement** CreateInterfaceWindow(IElement** out, IArchive* package, const char* resource,
                                           const unsigned short* interfaceName, const unsigned short* windowName,
                                           IElement* parent, uint32_t flags, IWindowPropertySet* properties) = 0;
  virtual intptr_t HandleMessage(uint32_t message, uintptr_t first, intptr_t second, bool* handled) = 0;
  virtual int RegisterScriptObject(IQorObject* object, bool add) = 0;
  virtual void RemoveScriptObjects() = 0;

 protected:
  ~IQuarnGui() = default;
};

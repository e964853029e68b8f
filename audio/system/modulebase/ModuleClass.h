// ModuleClass: the class-table rows of an audio library. Each row is a
// ComponentClass whose class object makes the module for IID_AudioModule (and
// IID_StreamReader for readers, and the class's own interface) and its
// settings page for IID_SettingsPage.
//
//   const ModuleClass kDecoder = {&CreateDecoder, kModuleIsDecoder, nullptr, &IID_VellaphonMP3};
//   const ComponentClass kClasses[] = {
//       ModuleClassRow(CLSID_VellaphonMP3, "Vellaphon MPEG audio decoder", &CATID_AudioDecoders, kDecoder),
//   };
//   ZB_COMPONENT_LIBRARY(kClasses, nullptr)
#pragma once

#include "audio/system/contract/IAudioModule.h"
#include "audio/system/genericout/IOutputDevice.h"
#include "audio/system/modulebase/SettingsPage.h"
#include "framework/foundation/ComponentLibrary.h"

enum ModuleClassTraits : uint32_t {
  kModulePlain = 0,
  kModuleIsReader = 1,     // also created as IStreamReader
  kModuleOnlyAsReader = 3, // created as IStreamReader (and its own interface), never as IAudioModule
};

struct ModuleClass {
  IAudioModule* (*create)();     // a new module with count 0; null when memory ran out
  uint32_t traits;               // ModuleClassTraits
  const SettingsPageText* page;  // null when the module has no page
  const Guid* ownIid;            // the module's own interface, also created by; null for none
};

// The create function of every module row: kErrUnknownType for an interface
// the class does not make, kErrOutOfMemory.
int CreateModuleObject(const ComponentClass& row, const Guid& iid, void** out, IQorObject* outer);

constexpr ComponentClass ModuleClassRow(const Guid& clsid, const char* name, const Guid* category,
                                        const ModuleClass& module) {
  return {clsid, name, category, &CreateModuleObject, &module};
}

// The class-table row of an output device's library: its class object makes a
// GenericOutput (through the framework) holding a new device for the class's
// own interface and IID_AudioModule, and the device's settings page for
// IID_SettingsPage.
//
//   const OutputClass kWaveOut = {&MakeDevice, &IID_WaveOutOutput, &kWaveOutPage};
//   OutputClassRow(CLSID_WaveOutOutput, "WaveOut Output", &CATID_OutputDevices, kWaveOut)
struct OutputClass {
  IOutputDevice* (*make)();  // a new device with count 0; null when memory ran out
  const Guid* ownIid;
  const SettingsPageText* page;  // null when the device has no page
};

// A GenericOutput holding a new device from make, counted for the caller as
// IAudioModule; the framework's error, or kErrOutOfMemory (the output is then
// released).
int HandOutOutputWithDevice(IOutputDevice* (*make)(), void** out);
int CreateOutputObject(const ComponentClass& row, const Guid& iid, void** out, IQorObject* outer);

constexpr ComponentClass OutputClassRow(const Guid& clsid, const char* name, const Guid* category,
                                        const OutputClass& output) {
  return {clsid, name, category, &CreateOutputObject, &output};
}

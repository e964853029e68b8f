// The ioworks service module: one registered class whose class object hands
// out every file, XML and preference service by interface ID.
//
// Threading: services may be requested from any thread. New objects are made
// per request; the process-wide singletons (console log, language services,
// preference system) are made on first request under the module's lock and
// kept until the module's last detach.
#pragma once

#include "framework/IQorObject.h"

// {CFB93C1F-F177-47E0-ADCB-B52FBF9668BC}, registered as "ioworks".
inline constexpr Guid CLSID_IoWorksModule = {
    0xCFB93C1F, 0xF177, 0x47E0, {0xAD, 0xCB, 0xB5, 0x2F, 0xBF, 0x96, 0x68, 0xBC}};

// The service IDs handed to the class object's CreateInstance, in the order
// the module tests them.
// {A111ECF7-22DE-4109-A0B0-F1C12F6B97B4} a new XML document
inline constexpr Guid IID_XmlDocument = {0xA111ECF7, 0x22DE, 0x4109, {0xA0, 0xB0, 0xF1, 0xC1, 0x2F, 0x6B, 0x97, 0xB4}};
// {5D8CDFDA-6CEA-4CC3-8457-B3E97FC9DF9E} the language services (singleton)
inline constexpr Guid IID_LanguageServices = {
    0x5D8CDFDA, 0x6CEA, 0x4CC3, {0x84, 0x57, 0xB3, 0xE9, 0x7F, 0xC9, 0xDF, 0x9E}};
// {65BCBEC5-78A5-43DC-B674-D3DEBF5584E8} a new automatic archive
inline constexpr Guid IID_Archive = {0x65BCBEC5, 0x78A5, 0x43DC, {0xB6, 0x74, 0xD3, 0xDE, 0xBF, 0x55, 0x84, 0xE8}};
// {AE0C3DD0-018A-40A4-A244-D9E0B7B53835} a new memory archive
inline constexpr Guid IID_MemoryArchive = {
    0xAE0C3DD0, 0x018A, 0x40A4, {0xA2, 0x44, 0xD9, 0xE0, 0xB7, 0xB5, 0x38, 0x35}};
// {76AD8865-781D-4E33-B032-96519A00602C} a new multi-archive
inline constexpr Guid IID_MultiArchive = {0x76AD8865, 0x781D, 0x4E33, {0xB0, 0x32, 0x96, 0x51, 0x9A, 0x00, 0x60, 0x2C}};
// {A74F5ECF-5204-44BB-8F3D-FE2ECD73CA3A} a new INI parser
inline constexpr Guid IID_IniFile = {0xA74F5ECF, 0x5204, 0x44BB, {0x8F, 0x3D, 0xFE, 0x2E, 0xCD, 0x73, 0xCA, 0x3A}};
// {998571D3-7945-4038-87D6-9351CFEA60D8} a new archive include source
inline constexpr Guid IID_ArchiveIncludeSource = {
    0x998571D3, 0x7945, 0x4038, {0x87, 0xD6, 0x93, 0x51, 0xCF, 0xEA, 0x60, 0xD8}};
// {62A288C1-1596-4277-8418-C8A567A72D3E} a new preference accessor
inline constexpr Guid IID_Prefs = {0x62A288C1, 0x1596, 0x4277, {0x84, 0x18, 0xC8, 0xA5, 0x67, 0xA7, 0x2D, 0x3E}};
// {40355941-960E-49C2-A620-F40F2061496B} a new file registry
inline constexpr Guid IID_FileRegistry = {0x40355941, 0x960E, 0x49C2, {0xA6, 0x20, 0xF4, 0x0F, 0x20, 0x61, 0x49, 0x6B}};
// {A1121DE5-DAB8-4876-81E3-52D7BA336627} a new compression service
inline constexpr Guid IID_Compression = {0xA1121DE5, 0xDAB8, 0x4876, {0x81, 0xE3, 0x52, 0xD7, 0xBA, 0x33, 0x66, 0x27}};
// The console log (singleton): IID_ConsoleLog of ioworks/log/IConsoleLog.h.

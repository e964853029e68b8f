// IZmlWindowClass: the class object of a window type, through which an interface definition makes
// the windows of that type. A window type is made by class ID through the framework: its library's
// class factory answers a class object for IID_ZmlWindowClass (and -15, its out cleared, for any
// other interface). The markup module serves the ten built-in types below; other libraries serve
// theirs, which skins name with `windowtype` elements ("name" and "uid").
//
// A skin may name only class IDs registered as window types (IZmlWindowTypeRegistry.h); the
// interface definition refuses any other before the framework is asked for it.
//
// The windows a type makes answer IElement (the toolkit's element contract) and IZmlWindowLink,
// through which the definition hands them their window definition.
//
// Threading: class objects hold only their count; any thread.
//
// Ownership: counted. CreateWindow answers a window counted once for the caller; Configure answers
// the window it was given (no new reference), or null when the type refuses the definition.
//
// Answers: QueryInterface answers -15 for every ID. Slots after the three IQorObject slots:
//   3 CreateWindow(host or null)  a new window: with a host as the inner part of that extension
//                                 host (the type's constructor with a parent), else stand-alone;
//                                 null when memory runs out
//   4 Configure(window, window definition, interface definition)  runs the type's property parser
//                                 on the window and answers the window
#pragma once

#include "framework/IQorObject.h"

class IElement;
class IExtensionHost;
class IZmlInterfaceDefinition;
class IZmlWindowDefinition;

// {C97A93E6-761F-4717-B7F0-219502ACF4B5}
inline constexpr Guid IID_ZmlWindowClass = {
    0xC97A93E6, 0x761F, 0x4717, {0xB7, 0xF0, 0x21, 0x95, 0x02, 0xAC, 0xF4, 0xB5}};

// The built-in window types, in the order of the interface definition's window-type table.
// "Generic" {4B87D871-D052-4C83-82A3-9B5C8C00BA77}
inline constexpr Guid CLSID_ZmlGenericWindow = {
    0x4B87D871, 0xD052, 0x4C83, {0x82, 0xA3, 0x9B, 0x5C, 0x8C, 0x00, 0xBA, 0x77}};
// "Button" {A4119600-7C74-4901-A85A-96D5A00B33D5}
inline constexpr Guid CLSID_ZmlButtonWindow = {
    0xA4119600, 0x7C74, 0x4901, {0xA8, 0x5A, 0x96, 0xD5, 0xA0, 0x0B, 0x33, 0xD5}};
// "SpinButton" {522AC6BE-62A8-4057-ABD0-02C36BC2A126}
inline constexpr Guid CLSID_ZmlSpinButtonWindow = {
    0x522AC6BE, 0x62A8, 0x4057, {0xAB, 0xD0, 0x02, 0xC3, 0x6B, 0xC2, 0xA1, 0x26}};
// "TextDisplay" {ACB7B445-50C6-45CF-9F8C-F1F4F9081F2F}
inline constexpr Guid CLSID_ZmlTextDisplayWindow = {
    0xACB7B445, 0x50C6, 0x45CF, {0x9F, 0x8C, 0xF1, 0xF4, 0xF9, 0x08, 0x1F, 0x2F}};
// "FillBar" {E887D2A9-E6C5-4C82-925B-E06E32D47D56}
inline constexpr Guid CLSID_ZmlFillBarWindow = {
    0xE887D2A9, 0xE6C5, 0x4C82, {0x92, 0x5B, 0xE0, 0x6E, 0x32, 0xD4, 0x7D, 0x56}};
// "Picker" {56DC113F-C282-4B61-8A93-6F83E5E354CD}
inline constexpr Guid CLSID_ZmlPickerWindow = {
    0x56DC113F, 0xC282, 0x4B61, {0x8A, 0x93, 0x6F, 0x83, 0xE5, 0xE3, 0x54, 0xCD}};
// "SelectionList" {DB6733F4-E3ED-4F70-ADAB-71F295AF8948}
inline constexpr Guid CLSID_ZmlSelectionListWindow = {
    0xDB6733F4, 0xE3ED, 0x4F70, {0xAD, 0xAB, 0x71, 0xF2, 0x95, 0xAF, 0x89, 0x48}};
// "DlgCheckBox" {5164A582-D729-4988-B12C-543BEAD2FEDF}
inline constexpr Guid CLSID_ZmlDlgCheckBoxWindow = {
    0x5164A582, 0xD729, 0x4988, {0xB1, 0x2C, 0x54, 0x3B, 0xEA, 0xD2, 0xFE, 0xDF}};
// "EditBox" {67F083C7-1B94-4EA3-AE67-3DE082959880}
inline constexpr Guid CLSID_ZmlEditBoxWindow = {
    0x67F083C7, 0x1B94, 0x4EA3, {0xAE, 0x67, 0x3D, 0xE0, 0x82, 0x95, 0x98, 0x80}};
// "Console" {95C05147-6C28-4555-8F73-E133BAB8294B}
inline constexpr Guid CLSID_ZmlConsoleWindow = {
    0x95C05147, 0x6C28, 0x4555, {0x8F, 0x73, 0xE1, 0x33, 0xBA, 0xB8, 0x29, 0x4B}};

class IZmlWindowClass : public IQorObject {
 public:
  virtual IElement* CreateWindow(IExtensionHost* host) = 0;
  virtual IElement* Configure(IElement* window, IZmlWindowDefinition* definition,
                              IZmlInterfaceDefinition* interfaceDefinition) = 0;

 protected:
  ~IZmlWindowClass() = default;
};

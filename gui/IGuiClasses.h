// The class IDs and categories the user-interface library (zb2_gui) registers, beside the
// application class CLSID_Zimbrel2 (gui/IQuarnGui.h). None of its window or element types carries a
// name of its own: a skin names one with a `windowtype` element whose "uid" is the class ID, and the
// library adds them to the markup's window-type registry at its start, so skins may name them.
#pragma once

#include "framework/foundation/Guid.h"

// The window types (their windows are made by the markup engine through IZmlWindowClass, zml/markup/IZmlWindowClass.h).
// {A22BA869-CF90-42F2-AA81-2A5890A49A3E} the popup menu window
inline constexpr Guid CLSID_PopupMenuWindowType = {
    0xA22BA869, 0xCF90, 0x42F2, {0xAA, 0x81, 0x2A, 0x58, 0x90, 0xA4, 0x9A, 0x3E}};
// {72811F79-2986-4358-BE4D-20D35DC0BFB5} the display window
inline constexpr Guid CLSID_DisplayWindowType = {
    0x72811F79, 0x2986, 0x4358, {0xBE, 0x4D, 0x20, 0xD3, 0x5D, 0xC0, 0xBF, 0xB5}};
// {1A4888AE-2117-453C-AECB-59130D7C65EE} the visual window
inline constexpr Guid CLSID_VisualWindowType = {
    0x1A4888AE, 0x2117, 0x453C, {0xAE, 0xCB, 0x59, 0x13, 0x0D, 0x7C, 0x65, 0xEE}};
// {2902361A-A4D9-4CDA-855B-B13BA8C6956C} the equalizer window
inline constexpr Guid CLSID_EqualizerWindowType = {
    0x2902361A, 0xA4D9, 0x4CDA, {0x85, 0x5B, 0xB1, 0x3B, 0xA8, 0xC6, 0x95, 0x6C}};
// {09234CE2-064B-4AC6-BB5C-A0CBE7795402} the playlist window
inline constexpr Guid CLSID_PlaylistWindowType = {
    0x09234CE2, 0x064B, 0x4AC6, {0xBB, 0x5C, 0xA0, 0xCB, 0xE7, 0x79, 0x54, 0x02}};
// {7B86C313-0CA8-43ED-A2FF-0E50A0A421A6} the frame window
inline constexpr Guid CLSID_FrameWindowType = {
    0x7B86C313, 0x0CA8, 0x43ED, {0xA2, 0xFF, 0x0E, 0x50, 0xA0, 0xA4, 0x21, 0xA6}};
// {6185AFA7-E1F6-4136-A630-DA9D29CF7EA0} the status bar window
inline constexpr Guid CLSID_StatusBarWindowType = {
    0x6185AFA7, 0xE1F6, 0x4136, {0xA6, 0x30, 0xDA, 0x9D, 0x29, 0xCF, 0x7E, 0xA0}};
// {BDF7BA75-B066-41EE-9495-2C3982E960E4} the settings window
inline constexpr Guid CLSID_SettingsWindowType = {
    0xBDF7BA75, 0xB066, 0x41EE, {0x94, 0x95, 0x2C, 0x39, 0x82, 0xE9, 0x60, 0xE4}};
// {5D82D185-E90F-41F0-B069-4AA1A5F24804} the online-content window
inline constexpr Guid CLSID_OnlineWindowType = {
    0x5D82D185, 0xE90F, 0x41F0, {0xB0, 0x69, 0x4A, 0xA1, 0xA5, 0xF2, 0x48, 0x04}};

// The settings pages (the page name is the dialog name in the prefs package of zb2.rez).
// {79CD7CB5-778F-44C9-BE90-E34D40EEEA82} "languagePrefs"
inline constexpr Guid CLSID_LanguagePrefsPage = {
    0x79CD7CB5, 0x778F, 0x44C9, {0xBE, 0x90, 0xE3, 0x4D, 0x40, 0xEE, 0xEA, 0x82}};
// {371B346E-F119-442F-BA40-AB1B35591B5B} "playlistPrefs"
inline constexpr Guid CLSID_PlaylistPrefsPage = {
    0x371B346E, 0xF119, 0x442F, {0xBA, 0x40, 0xAB, 0x1B, 0x35, 0x59, 0x1B, 0x5B}};
// {CA4F8013-068A-459E-801C-DA59B6FA1FDA} "fileTypesPrefs"
inline constexpr Guid CLSID_FileTypesPrefsPage = {
    0xCA4F8013, 0x068A, 0x459E, {0x80, 0x1C, 0xDA, 0x59, 0xB6, 0xFA, 0x1F, 0xDA}};
// {4D89CD2D-0BDC-4F36-B21E-F76973895D61} "networkPrefs"
inline constexpr Guid CLSID_NetworkPrefsPage = {
    0x4D89CD2D, 0x0BDC, 0x4F36, {0xB2, 0x1E, 0xF7, 0x69, 0x73, 0x89, 0x5D, 0x61}};
// {48958B21-375E-480C-BB69-3BF24DB49058} "miscPrefs"
inline constexpr Guid CLSID_MiscPrefsPage = {
    0x48958B21, 0x375E, 0x480C, {0xBB, 0x69, 0x3B, 0xF2, 0x4D, 0xB4, 0x90, 0x58}};
// {47EC8A1A-A5B3-4DD3-A43C-87C00845DA99} "audioOutPrefs"
inline constexpr Guid CLSID_AudioOutPrefsPage = {
    0x47EC8A1A, 0xA5B3, 0x4DD3, {0xA4, 0x3C, 0x87, 0xC0, 0x08, 0x45, 0xDA, 0x99}};
// {BC4679FF-1C36-40BB-B418-90D257C7CEF3} "visualPrefs"
inline constexpr Guid CLSID_VisualPrefsPage = {
    0xBC4679FF, 0x1C36, 0x40BB, {0xB4, 0x18, 0x90, 0xD2, 0x57, 0xC7, 0xCE, 0xF3}};
// {B96882D0-BCC6-405D-ABAA-1B4CDC672A74} "noSettings"
inline constexpr Guid CLSID_NoSettingsPrefsPage = {
    0xB96882D0, 0xBCC6, 0x405D, {0xAB, 0xAA, 0x1B, 0x4C, 0xDC, 0x67, 0x2A, 0x74}};

// The element types (skin elements over a markup type: ZML_TextDisplay for the first three, ZML_Fillbar for the bar).
// {EAF97DBF-DAA2-466E-B58B-0457B9205D75} the text element
inline constexpr Guid CLSID_TextElementType = {
    0xEAF97DBF, 0xDAA2, 0x466E, {0xB5, 0x8B, 0x04, 0x57, 0xB9, 0x20, 0x5D, 0x75}};
// {E4903287-3DA0-4415-87E9-E3BCDC4C5A6B} the time display element
inline constexpr Guid CLSID_TimeDisplayElementType = {
    0xE4903287, 0x3DA0, 0x4415, {0x87, 0xE9, 0xE3, 0xBC, 0xDC, 0x4C, 0x5A, 0x6B}};
// {C358B396-550B-4BAD-889B-B5EF9ED5E74A} the player information element
inline constexpr Guid CLSID_PlayerInfoElementType = {
    0xC358B396, 0x550B, 0x4BAD, {0x88, 0x9B, 0xB5, 0xEF, 0x9E, 0xD5, 0xE7, 0x4A}};
// {6C96207C-3D3D-4EBF-9968-BC1814BEDEA1} the progress and seek bar element
inline constexpr Guid CLSID_ProgressBarElementType = {
    0x6C96207C, 0x3D3D, 0x4EBF, {0x99, 0x68, 0xBC, 0x18, 0x14, 0xBE, 0xDE, 0xA1}};

// The components (analogs of CATID_GuiComponents; their class objects make IComponentWindow faces).
// {97977E34-AD6E-44A1-91F1-23A406587F3D} the category of the menu and viewer components
inline constexpr Guid CATID_GuiComponents = {
    0x97977E34, 0xAD6E, 0x44A1, {0x91, 0xF1, 0x23, 0xA4, 0x06, 0x58, 0x7F, 0x3D}};
// {02908D92-3B57-422C-B14A-31BC8379F04F} "menu"
inline constexpr Guid CLSID_MenuComponent = {
    0x02908D92, 0x3B57, 0x422C, {0xB1, 0x4A, 0x31, 0xBC, 0x83, 0x79, 0xF0, 0x4F}};
// {3C8D8633-086F-4568-B078-6C4F1128DAC0} "viewer"
inline constexpr Guid CLSID_ViewerComponent = {
    0x3C8D8633, 0x086F, 0x4568, {0xB0, 0x78, 0x6C, 0x4F, 0x11, 0x28, 0xDA, 0xC0}};

// The the settings tree (gui/packages/PrefsTree.h): its root and groups, as categories.
// {AC118191-69EB-4907-9720-AC45E3FC666E} "root"
inline constexpr Guid CATID_SettingsRoot = {
    0xAC118191, 0x69EB, 0x4907, {0x97, 0x20, 0xAC, 0x45, 0xE3, 0xFC, 0x66, 0x6E}};
// {3F7F3823-FE01-4039-99C6-48226DC41502} "preferences"
inline constexpr Guid CATID_SettingsPreferences = {
    0x3F7F3823, 0xFE01, 0x4039, {0x99, 0xC6, 0x48, 0x22, 0x6D, 0xC4, 0x15, 0x02}};
// {3F181E36-97A4-4650-8805-50C4F7CB68A2} "audio plugins"
inline constexpr Guid CATID_SettingsAudioPlugins = {
    0x3F181E36, 0x97A4, 0x4650, {0x88, 0x05, 0x50, 0xC4, 0xF7, 0xCB, 0x68, 0xA2}};
// {CFCA84C5-81E3-4C3C-8AD6-1761B146EA3C} "visual plugins": visual modules register their pages here
inline constexpr Guid CATID_SettingsVisualPlugins = {
    0xCFCA84C5, 0x81E3, 0x4C3C, {0x8A, 0xD6, 0x17, 0x61, 0xB1, 0x46, 0xEA, 0x3C}};

// The what the application class (CLSID_Zimbrel2, gui/IQuarnGui.h) hands out beside the application and the GUI object.
// {2F6F6353-000F-49FE-AA4E-B0A34E9A89EA} a new visual control, the script object of the visuals
inline constexpr Guid IID_VisualControl = {
    0x2F6F6353, 0x000F, 0x49FE, {0xAA, 0x4E, 0xB0, 0xA3, 0x4E, 0x9A, 0x89, 0xEA}};
// {13BCBDF3-711D-4548-85CD-8857FF703326} the current language table of module "zimbrel gui" (its face is ITranslator)
inline constexpr Guid IID_LanguageTable = {
    0x13BCBDF3, 0x711D, 0x4548, {0x85, 0xCD, 0x88, 0x57, 0xFF, 0x70, 0x33, 0x26}};

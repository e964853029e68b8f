// The texts the window methods answer and report, kept exactly as skins and their authors have
// always seen them (misspellings included: scripts and help pages compare against them).
#pragma once

namespace zml_texts {

inline constexpr char kRateOutOfRange[] = "rate is out of range";
inline constexpr char kInvalidSide[] = "invalid parameter value; options are 'left', 'top', 'right' and 'bottom'";
// With the place word for %s; the trailing space belongs to it.
inline constexpr char kInvalidZOrder[] =
    "Invalid paramater value: \"%s\" - Parameters are: <\"top\"|\"bottom\"|\"top-most\"|\"bottom-most\"> "
    "[millsec_starttime] ";
inline constexpr char kCreateSuccess[] = "success";
inline constexpr char kCreateFailed[] = "failed to create window; window code invalid?";
inline constexpr char kNoSuchFactory[] = "Factory ID specified refers to a non-existant factory";
inline constexpr char kNoDialogSource[] = "module returned an error while trying to get dialog source";
inline constexpr char kDocumentNotMade[] = "Creation of InterfaceDefinitionSet failed; unable to load dialog";
inline constexpr char kDialogNotLoaded[] = "Dialog could not be loaded from XML - %s";
inline constexpr char kNoDialogNamed[] = "No dialog called '%s' was found in the provided resource";
inline constexpr char kNoWindowType[] = "Failed to find window type \"%s\"";
// A class ID that is registered neither as a window type nor as a settings page.
inline constexpr char kNotAWindowClass[] = "Factory ID specified refers to no window type or settings page";

}  // namespace zml_texts

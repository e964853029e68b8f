// The uninstaller's own texts and the names of its files, in one place.
#pragma once

// The install step's log in the installation root, and its working copy beside it: the copy the first
// phase takes the chosen packages out of, which replaces the log once the second phase has run.
constexpr char kLogName[] = "OrvaneUnInstall.xml";
constexpr char kWorkingCopyName[] = "NewOrvaneUI.xml";
// The files of the private folder the first phase hands the second.
constexpr char kScriptName[] = "UIActions.txt";
constexpr char kTokenName[] = "token";
constexpr char kScriptFolderPrefix[] = "zb2-uninstall-";

// The embedded archive's entries.
constexpr char kInterfaceEntry[] = "uninstall.zml";
constexpr char kPicturesEntry[] = "uninstall.psd";
constexpr char16_t kWindowName[] = u"uninstall";

// Message boxes.
constexpr char kDamagedCaption[] = "Fatal Error...";
constexpr char kDamagedText[] = "This file has been damaged and will not work!";
constexpr char kErrorCaption[] = "Error!";
constexpr char kCompleteCaption[] = "Complete";
constexpr char kCompleteText[] = "Uninstall successful.";
// With the number of steps that failed and the number of steps (the commands and the log replacement).
constexpr char kIncompleteText[] = "Uninstall incomplete: %d of %d steps failed.";
// With the reason the second phase could not be started.
constexpr char kNoSecondPhaseText[] = "The uninstall could not be started: %s";

// The title filter's texts.
#pragma once

// Caption of the message boxes for bad settings and for a missing folder.
inline constexpr const char* kFilterCaption = "Tirvane Title Motion Filter";
// String 6.
inline constexpr const char* kBadSettingsText =
    "This plugin cannot operate with the current project settings. Check the settings. For more details, read the "
    "manual.";
// Shown when an installation key opens but gives no usable DestDir; when no key opens, loading
// fails without a message.
inline constexpr const char* kNoInstallFolderText = "Not Load DLL <Luminance>";
inline constexpr const char* kCalculateBeginFailed = "<CalculateBegin> FALSE\n";
inline constexpr const char* kCalculateFailed = "<EffCalculate> FALSE\n";
inline constexpr const char* kCalculateEndFailed = "<EffCalculateEnd> FALSE\n";
// String 1: the tab's label.
inline constexpr const char* kMotionTabLabel = "Motion";

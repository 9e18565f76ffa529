#pragma once
// The names every program of the tool gives Qt, set once at start: the organisation and
// application name place the one settings file that the window and lyrctl share
// (~/.config/LYR/lyr71.conf, or under $XDG_CONFIG_HOME), and the version is the build's.

namespace lyr {

inline constexpr const char* kSettingsOrganization = "LYR";
inline constexpr const char* kSettingsApplication = "lyr71";

// Call after the application object exists and before the first QSettings.
void SetProgramIdentity();

}  // namespace lyr

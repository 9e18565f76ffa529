#pragma once
// Naming rules for firmware files and the version checks made before an update:
// which extensions each kind accepts, where a file name and the device's version text
// carry their version digits, and which compatibility questions follow from them.
// All names and texts here are 8-bit (Windows-1252) text.

#include <string>
#include <string_view>
#include <vector>

#include "firmware/FirmwareKind.h"

namespace lyr {

struct DialogSettings {
    std::string defaultExtension;
    std::string filter;  // "Description *.EXT|*.EXT|..." pairs
};

// The open dialog's settings for a kind; None gives the dialog's designed settings.
DialogSettings DialogSettingsFor(FirmwareKind kind);

// From the last dot on, dot included; empty when the name has no dot.
std::string ExtensionOf(std::string_view fileName);

// Only the all-upper-case and all-lower-case forms pass: ".Qfw" is refused even though
// the kind's own dialog filter is written that way.
bool ExtensionAccepted(FirmwareKind kind, std::string_view extension);

std::string_view WrongExtensionText(FirmwareKind kind);

// Either a version 0..99 or the reason it could not be read.
struct VersionResult {
    int version = 0;
    std::string error;  // empty when version is valid
    bool ok() const { return error.empty(); }
};

// Characters 9 and 10 (from 1) of the file name without its folder.
VersionResult FileVersionFromName(std::string_view fileName);

// Characters 20 and 21 (from 1) of a 21-character device version text.
VersionResult InstalledVersionFromText(std::string_view versionText);

// Character 7 of the version text (the LAN driver's units digit) above '2'.
bool LanDriverIsNew(std::string_view versionText);

namespace text {
inline constexpr std::string_view OlderFirmwareQuestion =
    "File contains older firmware than installed, do you really want to install the old "
    "version (could drive the Portable unaccessible)?";
inline constexpr std::string_view NeedsNewerFirmwareQuestion =
    "File contains old firmware not compatible with newer LAN driver, please install "
    "firmware Vx09 or higher! Continue?";
inline constexpr std::string_view NeedsNewerLanDriverQuestion =
    "Firmware is not compatible with old LAN driver, please install LAN driver V03 or "
    "higher first! Continue?";
}  // namespace text

// The questions to ask, in the order they must be asked; empty when none applies.
std::vector<std::string_view> CompatibilityQuestions(int fileVersion, int installedVersion,
                                                     bool lanNew);

}  // namespace lyr

/*
 * Turns a firmware file's name and the device's version text into the decisions needed before an
 * update. The extension check runs on what ExtensionOf cuts from the name, while both version
 * readers check the length first and then share ReadTwoDigits. The resulting versions and the LAN
 * driver flag feed CompatibilityQuestions. The functions keep no state, and failures come back as
 * text in VersionResult instead of as exceptions.
 */
#include "firmware/FirmwareNames.h"

#include "link/Protocol.h"

namespace lyr {
namespace {

constexpr size_t kFileVersionTens = 9;  // positions counted from 1
constexpr size_t kFileVersionUnits = 10;
constexpr size_t kVersionTextLength = 21;
constexpr size_t kInstalledVersionTens = 20;
constexpr size_t kLanDriverUnits = 7;
constexpr int kFirstFirmwareForNewLan = 9;

// The position counts from 1 and is not checked, so callers must test the length first. The
// unsigned result keeps bytes above 127 from turning negative in the range comparisons.
unsigned char CharAt(std::string_view text, size_t position)
{
    return static_cast<unsigned char>(text[position - 1]);
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Names whose tens place holds a letter (codes 58..127) belong to versions below 10.
bool CountsAsZero(unsigned char c) { return c >= 58 && c <= 127; }

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Reads the two-digit version at tensPosition and the character after it; `subject`
// opens every error message.
VersionResult ReadTwoDigits(std::string_view text, size_t tensPosition,
                            const std::string& subject)
{
    const unsigned char tens = CharAt(text, tensPosition);
    const unsigned char units = CharAt(text, tensPosition + 1);
    if (!CountsAsZero(tens) && !IsDigit(tens)) {
        return {0, subject + ": character " + std::to_string(tensPosition)
                       + " is not a decimal digit."};
    }
    if (!IsDigit(units)) {
        return {0, subject + ": character " + std::to_string(tensPosition + 1)
                       + " is not a decimal digit."};
    }
    // A letter in the tens place gives 0: "x9" reads as 9 and "12" as 12. Bytes below '0' or above
    // 127 were refused above.
    const int tensValue = IsDigit(tens) ? tens - '0' : 0;
    return {10 * tensValue + (units - '0'), {}};
}

}  // namespace

DialogSettings DialogSettingsFor(FirmwareKind kind)
{
    switch (kind) {
    case FirmwareKind::Application: return {"*.Qfw", "Portable Software *.Qfw|*.Qfw"};
    case FirmwareKind::LanDriver: return {"*.Bin", "LAN Driver *.Bin|*.Bin"};
    case FirmwareKind::Module: return {"*.Bin", "VTX/MUQ Firmware *.Bin|*.Bin"};
    case FirmwareKind::None: break;
    }
    // With no kind chosen, the dialog offers both file types.
    return {"*.QFW", "Portable Software *.QFW|*.QFW|LAN Driver *.BIN|*.BIN"};
}

std::string ExtensionOf(std::string_view fileName)
{
    // "a.b/c" has its last dot before a slash and gives an empty result, while "a.b/c.Bin" gives
    // ".Bin". Only '/' counts as a folder separator.
    const size_t dot = fileName.rfind('.');
    // A dot in a folder name does not make an extension of the file.
    if (dot == std::string_view::npos || fileName.find('/', dot) != std::string_view::npos)
        return {};
    return std::string(fileName.substr(dot));
}

bool ExtensionAccepted(FirmwareKind kind, std::string_view extension)
{
    switch (kind) {
    case FirmwareKind::Application: return extension == ".QFW" || extension == ".qfw";
    case FirmwareKind::LanDriver:
    case FirmwareKind::Module: return extension == ".BIN" || extension == ".bin";
    case FirmwareKind::None: break;
    }
    return false;
}

std::string_view WrongExtensionText(FirmwareKind kind)
{
    return kind == FirmwareKind::Application ? text::NoQfw : text::NoBin;
}

VersionResult FileVersionFromName(std::string_view fileName)
{
    const std::string subject =
        "Firmware version cannot be read from file name " + Quoted(fileName);
    // Ten characters are the least that make positions 9 and 10 readable; "ABCDEFGH12.QFW" gives
    // version 12.
    if (fileName.size() < kFileVersionUnits) {
        return {0, subject + ": it has fewer than " + std::to_string(kFileVersionUnits)
                       + " characters."};
    }
    return ReadTwoDigits(fileName, kFileVersionTens, subject);
}

VersionResult InstalledVersionFromText(std::string_view versionText)
{
    const std::string subject = "Device version text " + Quoted(versionText) + " cannot be read";
    // The length must match exactly, which also guarantees that positions 20 and 21 exist.
    if (versionText.size() != kVersionTextLength) {
        return {0, subject + ": it has " + std::to_string(versionText.size())
                       + " characters instead of " + std::to_string(kVersionTextLength) + "."};
    }
    return ReadTwoDigits(versionText, kInstalledVersionTens, subject);
}

bool LanDriverIsNew(std::string_view versionText)
{
    // A text shorter than seven characters counts as an old driver. The comparison is by character
    // code, so '3' is new, and so is a letter.
    return versionText.size() >= kLanDriverUnits && CharAt(versionText, kLanDriverUnits) > '2';
}

std::vector<std::string_view> CompatibilityQuestions(int fileVersion, int installedVersion,
                                                     bool lanNew)
{
    // The last two conditions exclude each other, so at most two questions result. File version 8
    // over installed version 10 with a new LAN driver asks about the older firmware first, then
    // about the driver. Equal versions never raise the first question.
    std::vector<std::string_view> questions;
    if (installedVersion > fileVersion)
        questions.push_back(text::OlderFirmwareQuestion);
    if (fileVersion < kFirstFirmwareForNewLan && lanNew)
        questions.push_back(text::NeedsNewerFirmwareQuestion);
    if (fileVersion >= kFirstFirmwareForNewLan && !lanNew)
        questions.push_back(text::NeedsNewerLanDriverQuestion);
    return questions;
}

}  // namespace lyr

// The firmware naming rules on arbitrary bytes taken as a file name and as a device
// version text: nothing crashes, every result agrees with the rules restated here,
// and a version read successfully lies within 0..99.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "firmware/FirmwareNames.h"
#include "fuzz/FuzzCheck.h"

namespace {

using lyr::FirmwareKind;
using lyr::VersionResult;
using lyr::fuzz::Require;

constexpr FirmwareKind kKinds[] = {FirmwareKind::None, FirmwareKind::Application,
                                   FirmwareKind::LanDriver, FirmwareKind::Module};

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The two-digit version whose tens digit is at `tens` (counted from 0); a tens place
// holding a code from 58 to 127 stands for 0. Negative when it cannot be read.
int ExpectedVersion(std::string_view text, size_t tens)
{
    // Neither index is checked here, so the caller must make sure that tens + 1 lies inside the
    // text.
    const auto high = static_cast<unsigned char>(text[tens]);
    const auto low = static_cast<unsigned char>(text[tens + 1]);
    const bool tensReadable = IsDigit(high) || (high >= 58 && high <= 127);
    if (!tensReadable || !IsDigit(low))
        return -1;
    // "47" gives 47 and ":7" gives 7, because the colon has code 58 and counts as a zero tens
    // place; "4x" gives -1, because the ones place has to be a real digit.
    return 10 * (IsDigit(high) ? high - '0' : 0) + (low - '0');
}

void CheckVersion(const VersionResult& result, int expected, const char* what)
{
    // A negative expected value means the read must fail, so success and failure are both held to
    // the rule.
    Require(result.ok() == (expected >= 0), what);
    if (result.ok())
        Require(result.version == expected && result.version >= 0 && result.version <= 99, what);
    else
        Require(!result.error.empty(), "a version that cannot be read says why");
}

void CheckExtension(std::string_view name)
{
    const std::string extension = lyr::ExtensionOf(name);
    if (!extension.empty()) {
        Require(extension.front() == '.', "an extension starts with its dot");
        Require(name.size() >= extension.size()
                    && name.substr(name.size() - extension.size()) == extension,
                "an extension ends the name");
        Require(extension.find('.', 1) == std::string::npos, "an extension starts at the last dot");
        Require(extension.find('/') == std::string::npos, "an extension holds no folder");
    }
    // The whole name is tried beside its extension because acceptance has to be an exact match:
    // "a.qfw" must not pass merely for ending in ".qfw", nor may a mixed form such as ".Qfw". A
    // refusal is passed over; only an acceptance has to be justified.
    for (const FirmwareKind kind : kKinds) {
        for (const std::string_view candidate : {std::string_view(extension), name}) {
            if (!lyr::ExtensionAccepted(kind, candidate))
                continue;
            const bool application = kind == FirmwareKind::Application;
            Require(kind != FirmwareKind::None, "no kind accepts anything");
            Require(application ? candidate == ".QFW" || candidate == ".qfw"
                                : candidate == ".BIN" || candidate == ".bin",
                    "only the upper- and lower-case forms are accepted");
        }
    }
}

void CheckQuestions(int fileVersion, int installedVersion, bool lanNew)
{
    const auto questions = lyr::CompatibilityQuestions(fileVersion, installedVersion, lanNew);
    // The two questions are independent. The second applies to a file below 9 with a new LAN
    // driver, or a file from 9 up with an old one. File 8 over installed 10 with a new driver
    // expects two questions; file 10 over installed 10 with a new driver expects none.
    const size_t expected = (installedVersion > fileVersion ? 1 : 0) + ((fileVersion < 9) == lanNew ? 1 : 0);
    Require(questions.size() == expected, "the questions that apply, no more");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    CheckExtension(text);

    const VersionResult fileVersion = lyr::FileVersionFromName(text);
    // The size test also keeps ExpectedVersion from reading past the end. A longer name is fine
    // here, whereas the installed version below needs exactly 21 characters.
    CheckVersion(fileVersion, size >= 10 ? ExpectedVersion(text, 8) : -1, "file version from characters 9 and 10");

    const VersionResult installed = lyr::InstalledVersionFromText(text);
    CheckVersion(installed, size == 21 ? ExpectedVersion(text, 19) : -1, "installed version from characters 20 and 21");

    const bool lanNew = lyr::LanDriverIsNew(text);
    // The cast makes bytes from 128 up count as after '2' even where char is signed.
    Require(lanNew == (size >= 7 && static_cast<unsigned char>(text[6]) > '2'),
            "LAN driver is new when character 7 comes after '2'");

    // Both reads succeed only on a 21-byte input, since the same text serves as file name and
    // version text.
    if (fileVersion.ok() && installed.ok())
        CheckQuestions(fileVersion.version, installed.version, lanNew);
    return 0;
}

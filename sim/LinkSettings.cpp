/*
 * Keeps the named link profiles in one table, which both the lookup and the name list walk, and
 * derives from a LinkSettings whether it shapes anything and its rate in bytes. The help text
 * spells out names and numbers by hand, so a change to the table needs one there too.
 */
#include "sim/LinkSettings.h"

#include <cmath>

namespace lyr::sim {

namespace {

using std::chrono::milliseconds;

struct NamedProfile {
    const char* name;
    LinkSettings settings;
};

// The reasons for these numbers are in sim/readme.md.
LinkSettings Profile(double rateMbit, milliseconds delay, milliseconds jitter, double stallChance = 0,
                     milliseconds stallLength = milliseconds(0))
{
    LinkSettings settings;
    settings.rateMbit = rateMbit;
    settings.delay = delay;
    settings.jitter = jitter;
    settings.stallChancePerSecond = stallChance;
    settings.stallLength = stallLength;
    return settings;
}

const std::vector<NamedProfile>& Profiles()
{
    static const std::vector<NamedProfile> profiles{
        {"loopback", LinkSettings{}},
        {"wlan-good", Profile(40, milliseconds(2), milliseconds(0))},
        {"wlan-field", Profile(12, milliseconds(5), milliseconds(3))},
        {"wlan-poor", Profile(2, milliseconds(15), milliseconds(10), 0.1, milliseconds(500))},
    };
    return profiles;
}

}  // namespace

bool LinkSettings::emulated() const
{
    // A stall chance counts only together with a length. The one-off stall counts as soon as it is
    // set, even at 0 bytes.
    return rateMbit > 0 || delay.count() > 0 || jitter.count() > 0
           || (stallChancePerSecond > 0 && stallLength.count() > 0) || stallOnceAfterBytes.has_value();
}

uint64_t LinkSettings::bytesPerSecond() const
{
    // 12 Mbit/s gives 12e6 / 8 = 1,500,000 bytes a second.
    return rateMbit > 0 ? static_cast<uint64_t>(std::llround(rateMbit * 1e6 / 8)) : 0;
}

std::optional<LinkSettings> LinkProfile(std::string_view name)
{
    for (const NamedProfile& profile : Profiles()) {
        // The match is exact, upper and lower case included.
        if (name == profile.name)
            return profile.settings;
    }
    return std::nullopt;
}

std::vector<std::string> LinkProfileNames()
{
    std::vector<std::string> names;
    for (const NamedProfile& profile : Profiles())
        names.emplace_back(profile.name);
    return names;
}

std::string LinkProfileHelp()
{
    return "emulate a WLAN link: loopback (default, nothing emulated), wlan-good (40 Mbit/s, 2 ms one way), "
           "wlan-field (12 Mbit/s, 5 ms +-3 ms), wlan-poor (2 Mbit/s, 15 ms +-10 ms, a 500 ms stall now and then)";
}

}  // namespace lyr::sim

#include "link/VersionText.h"

namespace lyr {
namespace {

// Upper-case hexadecimal, padded with zeros to at least minDigits.
std::string Hex(uint32_t value, int minDigits)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string reversed;
    do {
        reversed.push_back(kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    while (static_cast<int>(reversed.size()) < minDigits)
        reversed.push_back('0');
    return {reversed.rbegin(), reversed.rend()};
}

std::string SoftwareVersionDigits(uint32_t secondWord)
{
    const auto version = static_cast<int16_t>(secondWord >> 16);
    // A negative version shows as the 32-bit two's complement, hence eight digits.
    return Hex(static_cast<uint32_t>(static_cast<int32_t>(version)), 3);
}

}  // namespace

std::string BuildVersionText(uint32_t firstWord, uint32_t secondWord)
{
    return "LAN V" + Hex((firstWord >> 8) & 0xFF, 2) + "; LYR" + Hex(secondWord & 0xFFFF, 4)
        + " V" + SoftwareVersionDigits(secondWord);
}

}  // namespace lyr

/*
 * Fills the device's 63 slots from a table of stations and formulas on the slot number, so a new
 * instance starts with the same bytes as the last. Reads follow a cursor through the slots, while
 * a write names its slot and replaces the whole record, which later reads then return. In both, a
 * silent slot takes precedence over an error code.
 */
#include "sim/MemorySlots.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#include "sim/Frame.h"

namespace lyr::sim {

namespace {

// Field offsets of a record, as the device lays it out.
constexpr size_t kNumberOffset = 1;
constexpr size_t kNameOffset = 18;
// The field is zero-filled around the name, but a name of the full 17 characters, such as "Shannon
// VOLMET HF", leaves no zero at its end.
constexpr size_t kNameBytes = 17;
constexpr size_t kBandBOffset = 45;
constexpr size_t kBandAOffset = 46;
constexpr size_t kOhmOffset = 47;
constexpr size_t kDbOffset = 48;
constexpr size_t kKhzOffset = 49;
constexpr size_t kModeOffset = 51;
constexpr size_t kFrequencyOffset = 156;
constexpr size_t kSignedOffset = 202;
constexpr size_t kUnsignedOffset = 204;

// The values go into the record as they are and also index kBandwidthHz, so the order here and
// there must match.
enum Mode : uint8_t { Auto, DSB, LSB, USB, SSB, CW };

struct Station {
    std::string_view name;  // Windows-1252
    // 775'000 is 77.5 kHz. The largest row, 1'568'000'000, still fits the signed 32 bits.
    int32_t tenthsOfHz;
    Mode mode;
    uint8_t bandA;
    uint8_t bandB;
};

// Each row fills three slots: as listed, then with " B" and " C" and 100 Hz higher.
constexpr Station kStations[] = {
    {"DCF77", 775'000, DSB, 0, 1},
    {"MSF 60 kHz", 600'000, DSB, 0, 1},
    {"BBC R4 LW", 1'980'000, DSB, 0, 2},
    {"France Inter LW", 1'620'000, DSB, 0, 1},
    {"NAVTEX 518", 5'180'000, USB, 0, 2},
    {"DWD Pinneberg", 1'473'000, USB, 0, 1},
    {"SAQ Grimeton", 172'000, CW, 0, 1},
    {"H\xF6rfunk 6075 kHz", 60'750'000, DSB, 3, 4},
    {"Ham 160m", 18'400'000, LSB, 1, 2},
    {"Ham 80m", 36'500'000, LSB, 2, 3},
    {"Ham 40m CW", 70'300'000, CW, 3, 4},
    {"Ham 30m", 101'400'000, USB, 4, 5},
    {"Ham 20m", 142'000'000, USB, 5, 6},
    {"WWV 10 MHz", 100'000'000, DSB, 4, 5},
    {"Shannon VOLMET HF", 55'050'000, USB, 3, 4},
    {"CHU Ottawa", 78'500'000, DSB, 3, 4},
    {"Ham 10m", 285'000'000, SSB, 6, 6},
    {"6m Beacon", 500'500'000, CW, 6, 6},
    {"DWD RTTY 10100.8", 101'008'000, USB, 4, 5},
    {"Marine Ch16", 1'568'000'000, Auto, 7, 7},
    {"Radio Caroline", 6'480'000, Auto, 0, 1},
};
constexpr int kStationCount = static_cast<int>(std::size(kStations));
// 21 rows times 3 is 63, which keeps the round in MakeRecord() within 0..2.
static_assert(kStationCount * 3 == kMemorySlots);

constexpr uint16_t kBandwidthHz[] = {6000, 9000, 2400, 2400, 2400, 500};  // by mode

void PutLe(SlotRecordBytes& record, size_t offset, uint32_t value, size_t bytes)
{
    for (size_t i = 0; i < bytes; ++i)
        record[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Bytes the program neither shows nor edits, varied so a test sees them travel.
void FillUntouched(SlotRecordBytes& record, int slot)
{
    for (size_t offset = 0; offset < record.size(); ++offset)
        record[offset] = static_cast<uint8_t>(slot * 29 + offset * 7 + 1);
}

std::string SlotName(const Station& station, int round)
{
    if (round == 0)
        return std::string(station.name);
    const std::string suffix = {' ', static_cast<char>('A' + round)};
    // Cuts the name so that the suffix still fits the field: "Shannon VOLMET HF" keeps 15
    // characters, loses the space now at its end and becomes "Shannon VOLMET B".
    std::string name(station.name.substr(0, kNameBytes - suffix.size()));
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name + suffix;
}

SlotRecordBytes MakeRecord(int slot)
{
    // Slot 22 gives round 1 and row 0, so it holds "DCF77 B".
    const int round = (slot - 1) / kStationCount;
    const Station& station = kStations[(slot - 1) % kStationCount];
    SlotRecordBytes record;
    // Must come first, since it writes the whole record and the fields below overwrite their own
    // parts.
    FillUntouched(record, slot);

    // The low half is slot % 16 and does not identify a slot: 1 and 17 both give 0xC1. Every
    // fourth slot has 0x30 in the high half, so slot 4 gives 0x34.
    record[kNumberOffset] = static_cast<uint8_t>((slot % 4 == 0 ? 0x30 : 0xC0) | (slot % 16));
    const std::string name = SlotName(station, round);
    std::fill_n(record.begin() + kNameOffset, kNameBytes, uint8_t{0});
    std::copy(name.begin(), name.end(), record.begin() + kNameOffset);
    record[kBandBOffset] = station.bandB;
    record[kBandAOffset] = station.bandA;
    // The three switches follow the low three bits of the slot number, so any eight slots in a row
    // cover all their combinations. A set dB switch is 0xFF, the other two use 1.
    record[kOhmOffset] = slot % 2 == 0 ? 0 : 1;
    record[kDbOffset] = (slot / 2) % 2 == 0 ? 0 : 0xFF;
    record[kKhzOffset] = (slot / 4) % 2 == 0 ? 0 : 1;
    record[kModeOffset] = station.mode;
    PutLe(record, kFrequencyOffset, static_cast<uint32_t>(station.tenthsOfHz + round * 1000), 4);
    // Spreads the values over -1500..1500, so both signs occur: slot 1 gives -1343, slot 10 gives
    // 70. The casts keep the two's complement bits.
    PutLe(record, kSignedOffset, static_cast<uint16_t>(static_cast<int16_t>((slot * 157) % 3001 - 1500)), 2);
    PutLe(record, kUnsignedOffset, static_cast<uint16_t>(kBandwidthHz[station.mode] + round * 100), 2);
    return record;
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

MemorySlots::MemorySlots()
{
    for (int slot = 1; slot <= kMemorySlots; ++slot)
        records_[static_cast<size_t>(slot - 1)] = MakeRecord(slot);
}

const SlotRecordBytes& MemorySlots::record(int slot) const
{
    if (slot < 1 || slot > kMemorySlots)
        throw std::out_of_range("memory slot " + std::to_string(slot) + " is not 1..63");
    return records_[static_cast<size_t>(slot - 1)];
}

std::vector<uint8_t> MemorySlots::blockPayload(int slot) const
{
    const SlotRecordBytes& source = record(slot);
    std::vector<uint8_t> payload = Word(FRAME_MEM_BLOCK);
    Append(payload, Word(static_cast<uint32_t>(slot)));
    payload.insert(payload.end(), source.begin(), source.begin() + kMemBlockRecordBytes);
    return payload;
}

std::optional<std::vector<uint8_t>> MemorySlots::answerRead()
{
    const int slot = nextReadSlot_;
    // Moves on before any fault is looked at, so a slot that stays silent or answers with an error
    // is not repeated by the next request. 63 % 63 + 1 wraps to 1.
    nextReadSlot_ = slot % kMemorySlots + 1;
    if (silentAt(slot))
        return std::nullopt;
    if (slot == faults_.readErrorSlot)
        return Word(static_cast<uint32_t>(faults_.errorCode));
    std::vector<uint8_t> payload = blockPayload(slot);
    // Drops the last word of the record part: 4 + 4 + 248 = 256 bytes become 252.
    if (slot == faults_.wrongSizeSlot)
        payload.resize(payload.size() - 4);
    return payload;
}

std::optional<int> MemorySlots::write(std::span<const uint8_t> command)
{
    // The exact size also guarantees that the copy below fills one record: 260 - 4 = 256. A
    // malformed command gets its error code even where the slot would be silent.
    if (command.size() != kMemWriteBytes || command[0] != CMD_MEM_WRITE)
        return NACK_RX_Data;
    const int slot = command[1];
    if (slot < 1 || slot > kMemorySlots)
        return NACK_RX_Data;
    if (silentAt(slot))
        return std::nullopt;
    if (slot == faults_.writeErrorSlot)
        return faults_.errorCode;
    // Skips the 4-byte head, of which bytes 2 and 3 are not checked.
    std::copy(command.begin() + 4, command.end(), records_[static_cast<size_t>(slot - 1)].begin());
    ++recordsStored_;
    return ACK;
}

}  // namespace lyr::sim

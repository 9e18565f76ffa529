#pragma once
// The simulated device's memory slots as the memory tests see them: its records,
// its faults, and files holding bytes.

#include <QFile>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

#include "sim/DeviceSimulator.h"

namespace lyr::test {

inline sim::SlotRecordBytes DeviceRecord(sim::DeviceSimulator& sim, int slot)
{
    sim::SlotRecordBytes record{};
    sim.withModel([&](sim::DeviceModel& model) { record = model.memorySlots().record(slot); });
    return record;
}

// The device's 63 records one after another, as a memory-slot file holds them.
inline std::vector<uint8_t> DeviceImage(sim::DeviceSimulator& sim)
{
    std::vector<uint8_t> image;
    for (int slot = 1; slot <= sim::kMemorySlots; ++slot) {
        const sim::SlotRecordBytes record = DeviceRecord(sim, slot);
        image.insert(image.end(), record.begin(), record.end());
    }
    return image;
}

inline void SetMemoryFaults(sim::DeviceSimulator& sim, const sim::MemoryFaults& faults)
{
    sim.withModel([&](sim::DeviceModel& model) { model.setMemoryFaults(faults); });
}

inline bool WriteBytes(const QString& path, std::span<const uint8_t> bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
           && file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()))
                  == static_cast<qint64>(bytes.size());
}

inline std::vector<uint8_t> ReadBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray content = file.readAll();
    return {content.begin(), content.end()};
}

}  // namespace lyr::test

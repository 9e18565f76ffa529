#pragma once
// Numbers read back from this program's own JSON files (sidecars, the folder's record),
// which may have been edited or damaged since they were written.

#include <QJsonValue>
#include <cstdint>
#include <optional>

namespace lyr::recorder {

// A JSON number that is a whole number within [0, most].
inline std::optional<uint64_t> WholeNumber(const QJsonValue& value, double most)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number < 0 || number > most || number != static_cast<double>(static_cast<uint64_t>(number)))
        return std::nullopt;
    return static_cast<uint64_t>(number);
}

}  // namespace lyr::recorder

#pragma once
// What a raw copy (.HEX: the blocks as received) needs to be decoded later, kept in
// a small JSON file beside it, NAME.HEX.json: the file header's flags byte, its
// UnitsTotal and the list entry the recording came from. The sidecar carries the
// whole name of its copy, so it cannot be mistaken for another file's, and JSON
// keeps it readable and open to additions.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace lyr::recorder {

struct RawCopyFacts {
    uint8_t headerFlags = 0;
    uint64_t unitsTotal = 0;
    QString entry;
};

// NAME.HEX.json for NAME.HEX.
QString RawSidecarName(const QString& rawCopy);

QByteArray RawSidecarJson(const RawCopyFacts& facts);

// The size in bytes of the raw copy of a recording of `unitsTotal` units: whole
// 4096-byte blocks.
uint64_t RawCopyBytes(uint64_t unitsTotal);

// Reads a sidecar; nothing, with the reason in `why`, when it cannot be read or is
// not a sidecar this program wrote.
std::optional<RawCopyFacts> ReadRawSidecar(const QString& path, QString& why);

}  // namespace lyr::recorder

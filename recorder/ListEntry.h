#pragma once
// One entry of the device's recording list: a line of at most 27 Windows-1252
// characters in fixed fields. With k = 6 when character 6 (counted from 1) is a
// blank and 5 otherwise, characters k+1..k+2 are the KindCode and the frequency runs
// from character k+11 to the end. An entry too short to hold the KindCode has an
// unknown kind.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace lyr::recorder {

inline constexpr size_t kEntryTextBytes = 28;  // the text field of a list-entry frame

// The text of the field up to its NUL byte, or all 28 bytes when it has none.
QString EntryText(std::span<const uint8_t, kEntryTextBytes> field);

// Index (from 0) of the KindCode's first character: k.
qsizetype KindStart(const QString& entry);

// The two characters of the kind ("B3", "B2", "B1", "A ", "S ", "T ", or any other);
// empty when the entry is too short to hold them.
QString KindCode(const QString& entry);

// The frequency field from character k+11 on, exactly as sent; empty when the entry
// ends before it.
QString FrequencyField(const QString& entry);

// The caption CB_Deco shows for a selected entry: "Decompress to BMP" for a kind
// starting with 'S', "Save to TXT" for 'T', "Decompress to WAV" for anything else;
// nothing for an empty entry, which leaves the caption as it is.
std::optional<QString> DecoCaption(const QString& entry);

}  // namespace lyr::recorder

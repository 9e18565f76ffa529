// A list entry from the device, whatever its 28 bytes, and the file name a download
// makes of it: the entry reads as at most 28 characters up to the first NUL, its kind
// and caption follow the rules restated here, and the name stays inside the chosen
// folder: one file name directly in it, made only of "File", the row, the rate prefix,
// the frequency's digits, "Hz" and the extension.
//
// Input: two bytes for the row (the list has at most 65536), one byte picking the
// folder, then the entry field (cut or zero-filled to 28 bytes).

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzCheck.h"
#include "recorder/ListEntry.h"
#include "recorder/TargetName.h"

namespace {

using lyr::fuzz::Require;
namespace recorder = lyr::recorder;

// Folders as the window and lyrctl hand them over: absolute, with or without a
// trailing separator, the root, one with a dot and blanks in it.
const std::array<QString, 4> kFolders{QStringLiteral("/home/user/Recordings"), QStringLiteral("/tmp/out/"),
                                      QStringLiteral("/"), QStringLiteral("/srv/my rec.d")};

void CheckEntry(const QString& entry, std::span<const uint8_t, recorder::kEntryTextBytes> field)
{
    const auto nul = std::find(field.begin(), field.end(), uint8_t{0});
    Require(entry.size() == nul - field.begin(), "one character per byte, up to the first NUL");
    Require(!entry.contains(QChar(0)), "no NUL in an entry");

    const QString kind = recorder::KindCode(entry);
    const qsizetype start = entry.size() > 5 && entry[5] == u' ' ? 6 : 5;
    Require(kind == (entry.size() >= start + 2 ? entry.mid(start, 2) : QString()), "kind is characters k+1..k+2");
    Require(recorder::FrequencyField(entry) == entry.mid(start + 10), "frequency runs from character k+11");

    const auto caption = recorder::DecoCaption(entry);
    Require(caption.has_value() == !entry.isEmpty(), "a caption for every entry but an empty one");
    if (caption) {
        const QString expected = kind.startsWith(u'S')   ? QStringLiteral("Decompress to BMP")
                                 : kind.startsWith(u'T') ? QStringLiteral("Save to TXT")
                                                         : QStringLiteral("Decompress to WAV");
        Require(*caption == expected, "caption follows the kind's first letter");
    }
}

void CheckName(const QString& folder, int row, const QString& entry, bool decode)
{
    const QString name = recorder::TargetName(folder, row, entry, decode);
    const QString cleanFolder = QDir::cleanPath(folder);
    Require(QFileInfo(name).absolutePath() == cleanFolder, "the file lies directly in the chosen folder");
    Require(QDir::cleanPath(name) == QDir::cleanPath(cleanFolder + u'/' + QFileInfo(name).fileName()),
            "nothing in the name climbs out or adds a folder");

    const QString fileName = QFileInfo(name).fileName();
    static const QRegularExpression kShape(QStringLiteral(
        "^File[0-9]+_(327680Spls_|163840Spls_|81920Spls_|40960Spls_)?([0-9]*Hz\\.(WAV|TXT|HEX))?$"));
    Require(kShape.match(fileName).hasMatch(), "the file name holds only its designed parts");
    Require(fileName.startsWith(QStringLiteral("File%1_").arg(row + 1)), "the row counts from 1");
    Require(fileName.toUtf8().size() <= 255, "the file name fits the system's limit");

    const QString digits = recorder::FrequencyDigits(entry);
    Require(std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }),
            "only ASCII digits come from the frequency");
    const bool drawn = recorder::DrawsInsteadOfSaving(recorder::KindCode(entry), decode);
    Require(drawn == (decode && recorder::KindCode(entry) == u"S "), "only a decoded picture is drawn");
    if (!drawn)
        Require(name == recorder::FullTargetName(folder, row, entry, decode), "a saved recording has the full name");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int row = data[0] | data[1] << 8;
    const QString& folder = kFolders[data[2] % kFolders.size()];
    std::array<uint8_t, recorder::kEntryTextBytes> field{};
    std::copy_n(data + 3, std::min(size - 3, field.size()), field.begin());

    const QString entry = recorder::EntryText(field);
    CheckEntry(entry, field);
    CheckName(folder, row, entry, true);
    CheckName(folder, row, entry, false);
    return 0;
}

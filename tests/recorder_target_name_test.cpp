/*
 * Checks how the file name of a recording is put together from a folder, a list row counted from
 * zero and the text of a list entry. The entry's kind code decides the sample count and, together
 * with the decode flag, the ending, while its last field supplies the frequency digits. A table
 * runs through the kinds; the single tests cover pictures, stray characters in the frequency field
 * and folders that already end in a separator.
 */
#include "recorder/TargetName.h"

#include "recorder/ListEntry.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "tests/support/QtPrinters.h"

#include <string>

namespace lyr::recorder {
namespace {

// `name` inside the folder /rec.
QString InRec(const QString& name)
{
    // The native separator keeps the expected names right on platforms that use a backslash.
    return QStringLiteral("/rec") + QDir::separator() + name;
}

TEST(TargetName, KnownExample)
{
    // Row 2 becomes File3, and 7,100,000 loses its commas.
    EXPECT_EQ(TargetName("/rec", 2, "0001 B2 12:00    7,100,000", true),
              InRec("File3_163840Spls_7100000Hz.WAV"));
}

struct NameCase {
    // Becomes the suffix of the test's name, so it must be unique and free of spaces and
    // punctuation.
    std::string name;
    QString entry;
    bool decode;
    QString expected;  // under /rec
};

void PrintTo(const NameCase& nameCase, std::ostream* out)
{
    *out << nameCase.name;
}

class Names : public ::testing::TestWithParam<NameCase> {};

TEST_P(Names, FollowKindAndDecoding)
{
    EXPECT_EQ(TargetName("/rec", 0, GetParam().entry, GetParam().decode), InRec(GetParam().expected));
}

// A decoded picture has only the stem "File1_", an unknown kind has no sample count, and an entry
// without a frequency keeps a bare "Hz".
INSTANTIATE_TEST_SUITE_P(
    TargetName, Names,
    ::testing::Values(
        NameCase{"B3", "0001 B3 12:00  145,500,000", true, "File1_327680Spls_145500000Hz.WAV"},
        NameCase{"B1", "0001 B1 12:00        7,000", true, "File1_81920Spls_7000Hz.WAV"},
        NameCase{"A", "00001 A  12:00    100,000", true, "File1_40960Spls_100000Hz.WAV"},
        NameCase{"RawCopy", "0001 B3 12:00    7,100,000", false, "File1_327680Spls_7100000Hz.HEX"},
        NameCase{"Text", "0001 T  12:00        440", true, "File1_440Hz.TXT"},
        NameCase{"TextRaw", "0001 T  12:00        440", false, "File1_440Hz.HEX"},
        NameCase{"PictureDrawn", "0001 S  12:00        440", true, "File1_"},
        NameCase{"PictureRaw", "0001 S  12:00        440", false, "File1_440Hz.HEX"},
        NameCase{"UnknownKind", "0001 QQ 12:00          1", true, "File1_1Hz.WAV"},
        NameCase{"TooShort", "0001", true, "File1_Hz.WAV"}),
    [](const auto& info) { return info.param.name; });

TEST(TargetName, PictureKeepsItsFullNameForWhenItIsNoPicture)
{
    const QString entry = "0001 S  12:00      1,440";
    EXPECT_EQ(TargetNameStem("/rec", 4, entry), InRec("File5_"));
    // Unlike TargetName, which ends at the stem for a decoded picture, this goes on to the digits
    // and an ending.
    EXPECT_EQ(FullTargetName("/rec", 4, entry, true), InRec("File5_1440Hz.WAV"));
    EXPECT_TRUE(DrawsInsteadOfSaving(KindCode(entry), true));
    EXPECT_FALSE(DrawsInsteadOfSaving(KindCode(entry), false));
}

TEST(TargetName, OnlyFrequencyDigitsReachTheName)
{
    // The last literal is split because the zeros after \x7F would otherwise be read as part of
    // the hex escape.
    const QString fields[] = {"/../../etc/x", "..\\..\\x 1,0", "1/2", "\\", "7,1\x01\x7F" "00:ä0"};
    for (const QString& field : fields) {
        const QString entry = "0001 B3 12:00   " + field;
        const QString name = TargetName("/rec/sub", 7, entry, true);
        const QFileInfo info(name);
        // An unchanged path shows that no field added or climbed a folder level.
        EXPECT_EQ(info.path(), "/rec/sub") << name.toStdString();
        EXPECT_FALSE(info.fileName().contains(u'/') || info.fileName().contains(u'\\')) << name.toStdString();
        EXPECT_TRUE(info.fileName().startsWith("File8_327680Spls_")) << name.toStdString();
    }
    EXPECT_EQ(FrequencyDigits("0001 B3 12:00   7,1\x01\x7F" "00:ä0"), "71000");
}

TEST(TargetName, FolderEndingInASeparatorGetsNoSecond)
{
    EXPECT_EQ(TargetNameStem("/", 0, "0001 B3"), "/File1_327680Spls_");
    EXPECT_EQ(TargetNameStem(QStringLiteral("/rec") + QDir::separator(), 0, "0001 B3"), InRec("File1_327680Spls_"));
}

}  // namespace
}  // namespace lyr::recorder

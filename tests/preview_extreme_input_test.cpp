// Whatever a recording's header, metadata or name says, a preview ends at once with
// a clear error or a sound picture; a WAV head that announces more samples than the
// file holds is read only as far as the file goes; axis ticks stay few and readable
// for any span.
#include "preview/Waterfall.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>

#include "preview/AxisTicks.h"
#include "preview/WavLayout.h"
#include "recorder/WavHeader.h"

namespace lyr::test {
namespace {

// At 8 bytes a frame this is 32768 bytes of samples, enough to fill four 1024-bin transforms
// without overlap.
constexpr int kFrames = 4096;

// ASSERT_TRUE returns from this helper alone, and only works because the helper returns void; a
// test goes on after a failed write. The file is complete on return, since QFile flushes and
// closes when it goes out of scope.
void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) << path.toStdString();
}

// A tone of 32-bit frames (or of cf32 frames with `floats`), a tenth of the rate
// above the centre.
QByteArray Tone(int frames, bool floats = false)
{
    QByteArray bytes;
    for (int n = 0; n < frames; ++n) {
        const double phase = 2 * std::numbers::pi * 0.1 * n;
        for (const double value : {std::cos(phase), std::sin(phase)}) {
            const auto word = floats ? std::bit_cast<uint32_t>(float(value)) : uint32_t(int32_t(std::lround(value * 1.5e9)));
            for (int i = 0; i < 4; ++i)
                bytes.append(char(word >> (8 * i)));
        }
    }
    return bytes;
}

// A 32-bit WAV file of `frames` at `rate` whose head announces `announcedFrames`.
QByteArray Wav(uint32_t rate, int frames, uint64_t announcedFrames)
{
    recorder::WavHeader header = recorder::FinalWavHeader(3, announcedFrames * 8);
    // Bytes 24 to 27 of a WAV head hold the sample rate, little-endian. Patching them allows rates
    // the header function has no setting for, such as 0 or 0xFFFFFFFF, and leaves the other fields
    // as they were.
    for (int i = 0; i < 4; ++i)
        header[size_t(24 + i)] = uint8_t(rate >> (8 * i));
    return QByteArray(reinterpret_cast<const char*>(header.data()), qsizetype(header.size())) + Tone(frames);
}

// Rate and frequency go into the JSON as raw text, so a case can pass what a double could not
// carry, such as 1e999 or the quoted string "fast".
QByteArray SigmfMeta(const char* rate, const char* frequency, const char* datatype = "ci32_le")
{
    return QStringLiteral(R"({"global": {"core:datatype": "%1", "core:version": "1.2.0", "core:sample_rate": %2},
                              "captures": [{"core:sample_start": 0, "core:frequency": %3}], "annotations": []})")
        .arg(QLatin1String(datatype), QLatin1String(rate), QLatin1String(frequency))
        .toUtf8();
}

// With `error` set, `centre` and `note` are not looked at; with `error` null, both are checked,
// and an empty `centre` means that the picture must report none.
struct ExtremeCase {
    const char* name;
    QString file;                           // written into the case's folder
    QByteArray bytes;                       // of `file`; a SigMF pair's data goes beside it
    const char* error;                      // nullptr: a picture
    std::optional<double> centre;           // of the picture
    const char* note;                       // nullptr: none
};

ExtremeCase Sigmf(const char* name, const char* rate, const char* frequency, const char* error,
                  std::optional<double> centre = {}, const char* note = nullptr)
{
    return {name, QStringLiteral("rec.sigmf-meta"), SigmfMeta(rate, frequency), error, centre, note};
}

TEST(PreviewExtremes, EveryValueEndsInAnErrorOrASoundPicture)
{
    const char* kRateRefused = "a sample rate of";
    const char* kCentreLeftOut = "is out of range";
    // The pairs around each limit matter most: a rate of 1 is drawn and 0.5 refused, 1e12 is drawn
    // and 1e13 refused. A bad rate ends in an error, whereas a centre out of range costs only the
    // centre and adds a note. 1e999 exceeds the largest double, about 1.8e308, so the metadata as
    // a whole is refused.
    const ExtremeCase cases[] = {
        Sigmf("tinyRate", "1e-300", "7100000", kRateRefused),
        Sigmf("hugeRate", "1e300", "7100000", kRateRefused),
        Sigmf("rateBelowOne", "0.5", "7100000", kRateRefused),
        Sigmf("rateAboveLimit", "1e13", "0", kRateRefused),
        Sigmf("zeroRate", "0", "7100000", kRateRefused),
        Sigmf("negativeRate", "-327680", "7100000", kRateRefused),
        Sigmf("rateBeyondDouble", "1e999", "7100000", "is not SigMF metadata"),
        Sigmf("rateAsText", "\"fast\"", "7100000", "gives no sample rate"),
        Sigmf("hugeFrequency", "327680", "1e300", nullptr, std::nullopt, kCentreLeftOut),
        Sigmf("hugeNegativeFrequency", "327680", "-1e300", nullptr, std::nullopt, kCentreLeftOut),
        Sigmf("frequencyBeyondDouble", "327680", "-1e999", "is not SigMF metadata"),
        Sigmf("largestFrequencyAtOneHertz", "1", "1e12", nullptr, 1e12),
        Sigmf("negativeFrequency", "327680", "-7100000", nullptr, -7100000.0),
        Sigmf("highestRate", "1e12", "2.4e9", nullptr, 2.4e9),
        Sigmf("tinyFrequency", "1", "1e-300", nullptr, 1e-300),
        {"cf32NotFinite", QStringLiteral("nan.sigmf-data"), SigmfMeta("327680", "7100000", "cf32_le"), nullptr, 7100000.0,
         nullptr},
        {"wavLongNameAtOneHertz", QStringLiteral("File1_999999999999999Hz.WAV"), Wav(1, kFrames, kFrames), nullptr,
         std::nullopt, kCentreLeftOut},
        {"wavLargestNameAtOneHertz", QStringLiteral("File1_1000000000000Hz.WAV"), Wav(1, kFrames, kFrames), nullptr, 1e12,
         nullptr},
        {"wavHighestRate", QStringLiteral("File1_1Hz.WAV"), Wav(0xFFFFFFFF, kFrames, kFrames), nullptr, 1.0, nullptr},
        {"wavZeroRate", QStringLiteral("File1_7100000Hz.WAV"), Wav(0, kFrames, kFrames), "sample rate is 0", {}, nullptr},
    };
    for (const ExtremeCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString file = folder.filePath(c.file);
        // The name decides the form: a File1 name is written as one WAV file, anything else as a
        // SigMF pair whose `bytes` are the metadata, even where `file` names the data half.
        if (c.file.startsWith(QLatin1String("File1"))) {
            Write(file, c.bytes);
        } else {
            const QString stem = file.left(file.lastIndexOf(u'.'));
            Write(stem + QStringLiteral(".sigmf-meta"), c.bytes);
            QByteArray data = Tone(kFrames, c.bytes.contains("cf32"));
            if (c.bytes.contains("cf32")) {
                const auto nan = std::bit_cast<uint32_t>(std::numeric_limits<float>::quiet_NaN());
                const auto inf = std::bit_cast<uint32_t>(std::numeric_limits<float>::infinity());
                for (int i = 0; i < 4; ++i) {
                    data[100 + i] = char(nan >> (8 * i));
                    data[2000 + i] = char(inf >> (8 * i));
                }
            }
            Write(stem + QStringLiteral(".sigmf-data"), data);
        }

        const preview::Waterfall waterfall = preview::render(file);

        if (c.error) {
            EXPECT_FALSE(waterfall.ok());
            EXPECT_FALSE(waterfall.error.isEmpty());
            EXPECT_TRUE(waterfall.error.contains(QLatin1String(c.error))) << waterfall.error.toStdString();
            continue;
        }
        ASSERT_TRUE(waterfall.ok()) << waterfall.error.toStdString();
        // The plot's size must not depend on rate or centre. The two limits below leave at most
        // 375 columns and 142 rows for the margins, so a huge value cannot swell the axis labels.
        EXPECT_EQ(waterfall.plot.size(), QSize(1024, 257));
        EXPECT_LT(waterfall.image.width(), 1400);
        EXPECT_LT(waterfall.image.height(), 400);
        // The comparison is exact: 1e-300 must come through without being rounded to zero, and an
        // empty optional equals only an empty one.
        EXPECT_EQ(waterfall.centreFrequency, c.centre);
        if (c.note)
            EXPECT_TRUE(waterfall.notes.join(u'\n').contains(QLatin1String(c.note))) << waterfall.notes.join(u'\n').toStdString();
        else
            EXPECT_TRUE(waterfall.notes.isEmpty()) << waterfall.notes.join(u'\n').toStdString();
    }
}

TEST(PreviewExtremes, TicksStayFewAndTellTheirValuesApart)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
    struct TickCase {
        const char* name;
        double from, to, step, unit;
        size_t ticks;
    };
    // A count of 0 means that no axis is drawn rather than a misleading or endless one. Near 1e15
    // doubles lie 0.125 apart, so steps of 0.1 cannot be told apart; near 1e12 they lie about
    // 0.0001 apart, and all 11 ticks from -0.5 to +0.5 fit.
    const TickCase cases[] = {
        {"beyondExactIntegers", 1e15 - 0.5, 1e15 + 0.5, 0.1, 1e6, 0},
        {"hugeValues", 1e300, 1e300, 1e284, 1e6, 0},
        {"hugeSpan", -1e300, 1e300, 1e299, 1e6, 0},
        {"infiniteEnd", 0, kInf, 1, 1, 0},
        {"notANumber", kNan, 1, 0.1, 1, 0},
        {"zeroUnit", 0, 1, 0.1, 0, 0},
        {"tooManyTicks", 0, 1e6, 1, 1, 0},
        {"stepFinerThanTheDecimals", 0, 1e-11, 1e-12, 1, 0},
        {"largestCentreAtOneHertz", 1e12 - 0.5, 1e12 + 0.5, 0.1, 1e6, 11},
        {"oneHertzOffsets", -0.5, 0.5, 0.1, 1e3, 11},
    };
    for (const TickCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ticks = preview::TicksBetween(c.from, c.to, c.step, c.unit, QStringLiteral(" MHz"));
        EXPECT_EQ(ticks.size(), c.ticks);
        // Equal labels collapse in the set, so it comes out smaller than the tick list when too
        // few decimals give two ticks the same text.
        std::set<QString> labels;
        for (const preview::Tick& tick : ticks) {
            EXPECT_LE(tick.label.size(), 24) << tick.label.toStdString();
            labels.insert(tick.label);
        }
        EXPECT_EQ(labels.size(), ticks.size()) << "every label its own";
    }
}

TEST(PreviewWavHead, OnlyTheBytesPresentAreRead)
{
    // 1000 frames of 8 bytes.
    constexpr uint64_t kPresent = 1000 * 8;
    const auto head = [](auto header) { return std::vector<uint8_t>(header.begin(), header.end()); };
    struct HeadCase {
        const char* name;
        std::vector<uint8_t> head;
        uint64_t announced;  // what the layout reports as announced beyond the file
    };
    // A size of 1 << 40 does not fit a 32-bit RIFF field, hence the RF64 head. The provisional
    // head must yield the length from the file itself, and it counts as announcing nothing extra.
    const HeadCase cases[] = {
        {"riffClaimsMore", head(recorder::FinalWavHeader(3, 2 * kPresent)), 2 * kPresent},
        {"rf64ClaimsMore", head(recorder::FinalRf64Header(3, 1ull << 40)), 1ull << 40},
        {"riffExact", head(recorder::FinalWavHeader(3, kPresent)), 0},
        {"unfinished", head(recorder::ProvisionalWavHeader(3, 1000)), 0},
    };
    for (const HeadCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        // Three stray bytes follow the samples. They are less than a frame, so `dataBytes` must
        // stay 8000 and not become 8003.
        const auto layout = preview::ParseWavHead(c.head, c.head.size() + kPresent + 3, why);
        ASSERT_TRUE(layout) << why;
        EXPECT_EQ(layout->dataOffset, c.head.size());
        EXPECT_EQ(layout->dataBytes, kPresent);
        EXPECT_EQ(layout->announcedBytes, c.announced);
    }

    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("File1_7100000Hz.WAV"));
    // The same rule through the whole preview: the head announces 3 * 4096 * 8 = 98304 bytes, the
    // file holds 32768, and the picture comes with a note naming both numbers.
    Write(file, Wav(327680, kFrames, 3 * kFrames));
    const preview::Waterfall waterfall = preview::render(file);
    ASSERT_TRUE(waterfall.ok()) << waterfall.error.toStdString();
    EXPECT_EQ(waterfall.frames, uint64_t(kFrames));
    EXPECT_EQ(waterfall.notes, QStringList(QStringLiteral("its header announces %1 bytes of samples but the file holds %2: "
                                                          "the picture shows those")
                                               .arg(3 * kFrames * 8)
                                               .arg(kFrames * 8)));
}

}  // namespace
}  // namespace lyr::test

// Waterfall previews: the simulator's two-tone recording shows its two lines where
// they belong, through every file form a download writes; every WAV header form is
// read; what cannot be shown is refused with a reason; lyrctl preview.
#include "preview/Waterfall.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <span>

#include "preview/AxisTicks.h"
#include "preview/ColorMap.h"
#include "preview/IqFile.h"
#include "preview/Spectrogram.h"
#include "recorder/WavHeader.h"
#include "tests/support/LyrctlRun.h"
#include "tests/support/RecorderSim.h"

namespace lyr::test {
namespace {

// The simulator's two tones as sim/readme.md places them, in cycles per sample: the
// louder above the centre.
constexpr double kUpperTone = 0.0131;
// The sign counts because I/Q samples tell the two sides of the centre apart. At 327680 samples a
// second the tones lie about 4293 Hz above and 23167 Hz below it.
constexpr double kLowerTone = -0.0707;

// The column of a frequency (cycles per sample) in a waterfall of `fft` bins.
int ColumnOf(double cyclesPerSample, int fft)
{
    // Column fft / 2 is the centre. With 1024 bins the upper tone gives 0.0131 * 1024 = 13.4, so
    // column 525, and the lower gives -72.4, so column 440.
    return fft / 2 + int(std::lround(cyclesPerSample * fft));
}

// Mean level (0..1, read back through the colour map) of each column of the plot.
std::vector<double> ColumnLevels(const preview::Waterfall& waterfall)
{
    const preview::ColorMap colours;
    const auto& table = colours.table();
    // Each entry adds up its column over all rows and is not divided here. That is enough to
    // compare columns; a caller that needs a level from 0 to 1 divides by the plot's height.
    std::vector<double> levels(size_t(waterfall.plot.width()), 0.0);
    for (int y = waterfall.plot.top(); y <= waterfall.plot.bottom(); ++y) {
        for (int x = 0; x < waterfall.plot.width(); ++x) {
            const QRgb pixel = waterfall.image.pixel(waterfall.plot.left() + x, y);
            // The search wants the exact colour, so the picture must hold unblended colours of the
            // map inside the plot. The index over the last index turns the colour back into a
            // level: the first entry is 0, the last 1.
            const auto at = std::find(table.begin(), table.end(), pixel);
            EXPECT_NE(at, table.end()) << "a colour of the map";
            levels[size_t(x)] += double(at - table.begin()) / (table.size() - 1);
        }
    }
    return levels;
}

// The brightest column, and the brightest one at least `apart` columns from it.
std::pair<int, int> TwoBrightestColumns(const preview::Waterfall& waterfall, int apart = 8)
{
    // A tone also brightens the columns beside its peak, so without the gap the second result
    // would often be a neighbour of the first. The two tones are 21 columns apart even at 256
    // bins, well over the default of 8. If no column is far enough away, the second result is -1.
    const std::vector<double> levels = ColumnLevels(waterfall);
    const auto first = int(std::max_element(levels.begin(), levels.end()) - levels.begin());
    int second = -1;
    for (int x = 0; x < int(levels.size()); ++x) {
        if (std::abs(x - first) >= apart && (second < 0 || levels[size_t(x)] > levels[size_t(second)]))
            second = x;
    }
    return {first, second};
}

// GoogleTest builds a new fixture for each test, so no test sees another's files or simulator. A
// failed assertion in SetUp keeps the test body from running.
class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(sim.start(0));
    }
    CliRun run(const QStringList& command)
    {
        // The port is asked of the simulator on each call, so this works only after SetUp has
        // started it. The device option goes before the command and its own options.
        return RunLyrctl(QStringList{QStringLiteral("--device"), QStringLiteral("127.0.0.1:%1").arg(sim.port())} + command);
    }
    QString path(const QString& name) const { return folder.filePath(name); }
    // `lyrctl download ROW` into a folder of its own named `name`: the file's path, or
    // empty (with the failure recorded) when the download failed.
    QString downloadInto(const char* name, int row, const QStringList& options)
    {
        // QDir::mkdir also fails when the folder exists, so `name` must be unique within a test.
        // Separate folders keep downloads of the same row with different options from meeting
        // under one file name.
        if (!QDir(folder.path()).mkdir(QLatin1String(name))) {
            ADD_FAILURE() << "cannot make the folder " << name;
            return {};
        }
        const CliRun downloaded = run(QStringList{QStringLiteral("download"), QString::number(row), QStringLiteral("--dir"),
                                                  path(QLatin1String(name))} + options);
        if (downloaded.exitCode != cli::Success) {
            ADD_FAILURE() << downloaded.lastLine();
            return {};
        }
        // The first line lyrctl prints is taken as the path of the file; `at` throws on empty
        // output, which fails the test instead of reading past the end.
        return QString::fromStdString(downloaded.lines.at(0));
    }

    QTemporaryDir folder;
    sim::DeviceSimulator sim;
};

// `opened` is an extension put in place of the downloaded file's own; left empty, the downloaded
// file itself is opened.
struct TwoToneCase {
    const char* name;
    int row;             // of the simulator's list: all two-tone recordings
    QStringList options; // of lyrctl download
    QString opened;      // what the preview opens: the downloaded file, or its SigMF partner
    int fft;
    bool mirrored;       // "Swap L/R" inverts the spectrum
    double centre;
    double rate;
};

TEST_F(PreviewTest, TwoToneRecordingShowsTwoLinesAtTheirOffsets)
{
    const QString meta = QStringLiteral(".sigmf-meta");
    // The cases vary one thing or another: sample width, transform size, swapped channels, and
    // which half of a SigMF pair is opened. Centre and rate are the expected values for the row,
    // so they must change together with `row`.
    const TwoToneCase cases[] = {
        {"wav32", 0, {}, {}, 1024, false, 7100000, 327680},
        {"wav24", 4, {}, {}, 1024, false, 6070000, 40960},
        {"wav32Swapped", 0, {QStringLiteral("--swap")}, {}, 1024, true, 7100000, 327680},
        {"wav32Fft4096", 2, {}, {}, 4096, false, 10000000, 81920},
        {"sigmfByMeta", 0, {QStringLiteral("--sigmf")}, meta, 512, false, 7100000, 327680},
        {"sigmfWithoutWavHeaderKind", 6, {QStringLiteral("--sigmf")}, {}, 256, false, 3500000, 81920},
    };
    for (const TwoToneCase& c : cases) {
        SCOPED_TRACE(c.name);
        QString file = downloadInto(c.name, c.row, c.options);
        ASSERT_FALSE(file.isEmpty());
        if (!c.opened.isEmpty())
            file = file.left(file.lastIndexOf(u'.')) + c.opened;

        const preview::Waterfall waterfall = preview::render(file, {c.fft, 1024});

        ASSERT_TRUE(waterfall.ok()) << waterfall.error.toStdString();
        EXPECT_EQ(waterfall.plot.width(), c.fft);
        EXPECT_EQ(waterfall.centreFrequency, std::optional<double>(c.centre));
        EXPECT_EQ(waterfall.sampleRate, c.rate);
        const double sign = c.mirrored ? -1 : 1;
        const auto [loudest, quieter] = TwoBrightestColumns(waterfall);
        // One column of slack is needed because the tones fall between bins, as with 13.4 at 1024
        // bins.
        EXPECT_NEAR(loudest, ColumnOf(sign * kUpperTone, c.fft), 1);
        EXPECT_NEAR(quieter, ColumnOf(sign * kLowerTone, c.fft), 1);
    }
}

// The strongest bin of a recording's spectrum, read and transformed by the preview's
// own IqFile and Spectrogram, as an offset from the centre in Hz.
double StrongestOffsetHz(const QString& file, int fft)
{
    QString why;
    const std::unique_ptr<preview::IqFile> recording = preview::IqFile::open(file, why);
    if (!recording) {
        ADD_FAILURE() << why.toStdString();
        // NaN fails any EXPECT_NEAR, so a recording that did not open cannot pass by chance.
        return std::nan("");
    }
    // The spectrogram gets a single row, and every block is added to row 0, so the result covers
    // the whole recording and not one moment of it.
    preview::Spectrogram spectrum(fft, 1);
    std::vector<std::complex<float>> frames(static_cast<size_t>(fft));
    size_t filled = 0;
    // A read may return fewer frames than asked for, so blocks are filled piece by piece and added
    // only when full; a last partial block is dropped. `filled` is reset at once, so the span
    // passed to read is never empty and a return of 0 ends the loop.
    while (const size_t got = recording->read(std::span(frames).subspan(filled))) {
        filled += got;
        if (filled == frames.size()) {
            spectrum.add(frames, 0);
            filled = 0;
        }
    }
    spectrum.finish();
    const auto& levels = spectrum.levels();
    const auto strongest = std::max_element(levels.begin(), levels.end()) - levels.begin();
    // Bin fft / 2 is the centre and each bin is rate / fft wide. At 327680 and 1024 a bin is 320
    // Hz, so index 525 gives 13 * 320 = 4160 Hz.
    return double(strongest - fft / 2) * recording->sampleRate() / fft;
}

// The simulator's louder tone lies kUpperTone times the rate above the centre. A WAV
// file is read left = I and its SigMF pair holds the same frames, so both show it
// there, and "Swap L/R" mirrors it below.
TEST_F(PreviewTest, SimulatedToneShowsAtItsOffsetInTheWavAndTheSigmfPair)
{
    constexpr int kFft = 1024;
    // The rate is listed rather than read from the file, so a wrong rate in the header or the
    // metadata shows up as a wrong offset.
    const struct {
        const char* name;
        int row;
        QStringList options;  // of lyrctl download
        double rate;
        bool swapped;
    } cases[] = {
        {"wav32", 0, {}, 327680, false},
        {"wav24", 4, {}, 40960, false},
        {"wav32Swapped", 0, {QStringLiteral("--swap")}, 327680, true},
        {"sigmf32", 0, {QStringLiteral("--sigmf")}, 327680, false},
        {"sigmf24", 4, {QStringLiteral("--sigmf")}, 40960, false},
        {"sigmf32Swapped", 0, {QStringLiteral("--sigmf"), QStringLiteral("--swap")}, 327680, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = downloadInto(c.name, c.row, c.options);
        ASSERT_FALSE(file.isEmpty());

        const double offset = StrongestOffsetHz(file, kFft);

        const double designed = (c.swapped ? -1 : 1) * kUpperTone * c.rate;
        // The tolerance is one bin. For row 0 the design says 4292.6 Hz and the nearest bin 4160
        // Hz, 133 Hz off with 320 allowed; for row 4 it is 536.6 against 520 Hz, with 40 allowed.
        EXPECT_NEAR(offset, designed, c.rate / kFft) << "designed at " << designed << " Hz";
    }
}

// A 32- or 24-bit I/Q WAV file of `frames` from `signal` (full scale 1), with the
// given header in front.
void WriteWav(const QString& path, const std::vector<uint8_t>& header, int bits, int frames,
              const std::function<std::complex<double>(int)>& signal)
{
    Bytes bytes = header;
    const int sampleBytes = bits / 8;
    auto put = [&](double value) {
        const auto sample = uint32_t(int32_t(std::lround(value * 2147483647.0)));
        for (int i = 4 - sampleBytes; i < 4; ++i)
            bytes.push_back(uint8_t(sample >> (8 * i)));
    };
    for (int n = 0; n < frames; ++n) {
        // The signal is called once for each frame, in rising order, so it may keep state such as
        // a random generator.
        const std::complex<double> value = signal(n);
        put(value.real());  // I left
        put(value.imag());  // Q right
    }
    ASSERT_TRUE(WriteAll(path, QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))));
}

// A negative `cyclesPerSample` gives a tone below the centre. The amplitude must not be negative,
// as std::polar requires.
std::complex<double> Tone(double amplitude, double cyclesPerSample, int n)
{
    return std::polar(amplitude, 2 * std::numbers::pi * cyclesPerSample * n);
}

// A tone at +100 bins of 1024 in a file with the given header in front.
void WriteToneWav(const QString& path, const std::vector<uint8_t>& header, int bits, int frames)
{
    // At 100/1024 cycles a sample the tone repeats exactly every 1024 frames, so it falls in the
    // middle of a bin. That allows a test to ask for an exact column instead of a near one.
    WriteWav(path, header, bits, frames, [](int n) { return Tone(0.7, 100.0 / 1024.0, n); });
}

// The header functions return arrays of different lengths; a vector gives them one type, so they
// can stand in one table.
template <size_t N>
std::vector<uint8_t> Of(const std::array<uint8_t, N>& header)
{
    return {header.begin(), header.end()};
}

TEST_F(PreviewTest, EveryHeaderFormIsRead)
{
    constexpr int kFrames = 300000;
    // `e` sets width and rate together: 0 stands for 24 bits at 40960 samples a second, 2 for 32
    // bits at 163840.
    for (const int e : {0, 2}) {
        const int bits = e == 0 ? 24 : 32;
        // bits / 4 is the size of a frame, two samples of bits / 8 bytes each: 6 bytes at 24 bits
        // and 8 at 32, so 1800000 or 2400000 bytes in all.
        const uint64_t dataBytes = uint64_t(kFrames) * uint64_t(bits / 4);
        const std::pair<const char*, std::vector<uint8_t>> forms[] = {
            {"final", Of(recorder::FinalWavHeader(e, dataBytes))},
            {"unfinished", Of(recorder::ProvisionalWavHeader(e, 1000))},
            {"long", Of(recorder::FinalLongHeader(e, dataBytes))},
            {"rf64", Of(recorder::FinalRf64Header(e, dataBytes))},
        };
        for (const auto& [form, header] : forms) {
            SCOPED_TRACE(testing::Message() << form << " " << bits);
            const QString file = path(QStringLiteral("File1_163840Spls_433920000Hz.WAV"));
            WriteToneWav(file, header, bits, kFrames);

            const preview::Waterfall waterfall = preview::render(file);

            ASSERT_TRUE(waterfall.ok()) << waterfall.error.toStdString();
            EXPECT_EQ(waterfall.frames, uint64_t(kFrames));
            // The file name says 163840 in both rounds, so at e = 0 the expected 40960 can only
            // come from the header. The centre, in contrast, is taken from the name.
            EXPECT_EQ(waterfall.sampleRate, 40960.0 * (1 << e));
            EXPECT_EQ(waterfall.centreFrequency, std::optional<double>(433920000));
            EXPECT_EQ(waterfall.image.height() - waterfall.plot.height() < 100, true);
            EXPECT_EQ(TwoBrightestColumns(waterfall).first, 512 + 100);
        }
    }
}

TEST_F(PreviewTest, WhatCannotBeShownIsRefusedWithItsReason)
{
    // The patched bytes are the WAV fields for channels (22), bytes per frame (32) and bits per
    // sample (34). Only their low bytes are set, which is enough for values this small, and the
    // frame size is kept in step so that just the tested field is unusual.
    auto header = [](uint16_t channels, uint16_t bits) {
        recorder::WavHeader wav = recorder::FinalWavHeader(3, 0);
        wav[22] = uint8_t(channels);
        wav[34] = uint8_t(bits);
        wav[32] = uint8_t(channels * bits / 8);
        return QByteArray(reinterpret_cast<const char*>(wav.data()), qsizetype(wav.size())) + QByteArray(4096, 1);
    };
    ASSERT_TRUE(WriteAll(path(QStringLiteral("text.wav")), "hello"));
    ASSERT_TRUE(WriteAll(path(QStringLiteral("mono.wav")), header(1, 32)));
    ASSERT_TRUE(WriteAll(path(QStringLiteral("narrow.wav")), header(2, 16)));
    // Cutting after 44 bytes leaves the header alone.
    ASSERT_TRUE(WriteAll(path(QStringLiteral("empty.wav")), header(2, 32).left(44)));
    // No data file is put beside this one, so the expected message also shows that the sample type
    // is judged before the data is looked for.
    ASSERT_TRUE(WriteAll(path(QStringLiteral("bytes.sigmf-meta")),
                         R"({"global": {"core:datatype": "ri8", "core:version": "1.2.0", "core:sample_rate": 1000},
                             "captures": [], "annotations": []})"));
    ASSERT_TRUE(WriteAll(path(QStringLiteral("lonely.sigmf-meta")),
                         R"({"global": {"core:datatype": "ci32_le", "core:version": "1.2.0", "core:sample_rate": 1000},
                             "captures": [], "annotations": []})"));
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a
    // preview that did not check the kind of file first would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("pipe.wav"))).constData(), 0600), 0);
    // The empty name in the last entry resolves to the test's folder itself, which is how a folder
    // gets opened.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("text.wav"), QStringLiteral("it is not a WAV file")},
        {QStringLiteral("mono.wav"), QStringLiteral("it has 1 channels, not the two of I/Q")},
        {QStringLiteral("narrow.wav"), QStringLiteral("its samples have 16 bits, not 24 or 32")},
        {QStringLiteral("empty.wav"), QStringLiteral("holds no samples")},
        {QStringLiteral("bytes.sigmf-meta"), QStringLiteral("samples of type 'ri8' cannot be shown")},
        {QStringLiteral("lonely.sigmf-meta"), QStringLiteral("lonely.sigmf-data: No such file or directory")},
        {QStringLiteral("pipe.wav"), QStringLiteral("it is not a regular file")},
        {QString(), QStringLiteral("it is a folder, not a file")},
    };
    for (const auto& [name, reason] : cases) {
        SCOPED_TRACE(name.toStdString());
        const preview::Waterfall waterfall = preview::render(path(name));
        EXPECT_FALSE(waterfall.ok());
        EXPECT_TRUE(waterfall.error.contains(reason)) << waterfall.error.toStdString();
    }
    // The file is not a WAV either, so this also fixes the order: the transform size is checked
    // before the content.
    EXPECT_TRUE(preview::render(path(QStringLiteral("text.wav")), {1000, 1024}).error.contains(QStringLiteral("power of two")));
}

TEST_F(PreviewTest, ProgressCanCancel)
{
    const QString file = path(QStringLiteral("tone.WAV"));
    WriteToneWav(file, Of(recorder::FinalWavHeader(3, 8 * 200000)), 32, 200000);
    std::vector<int> told;

    // Returning false asks the preview to stop. The last value told must be exactly 40, which
    // shows both that 40 is reported and that no call follows the refusal.
    const preview::Waterfall cancelled = preview::render(file, {}, [&told](int percent) {
        told.push_back(percent);
        return percent < 40;
    });

    // Cancelling is a third outcome beside a picture and an error: `ok` is false, yet there is no
    // error text to show.
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_FALSE(cancelled.ok());
    EXPECT_TRUE(cancelled.error.isEmpty());
    EXPECT_EQ(told.back(), 40);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
}

TEST_F(PreviewTest, LyrctlWritesThePicture)
{
    const CliRun downloaded = run({QStringLiteral("download"), QStringLiteral("0"), QStringLiteral("--dir"), folder.path()});
    ASSERT_EQ(downloaded.exitCode, cli::Success);
    const QString wav = QString::fromStdString(downloaded.lines.at(0));
    // Without an output option the picture goes beside the recording, under the same name with the
    // extension changed.
    const QString png = path(QStringLiteral("File1_327680Spls_7100000Hz.png"));

    const CliRun drawn = run({QStringLiteral("preview"), wav});
    EXPECT_EQ(drawn.exitCode, cli::Success);
    EXPECT_EQ(drawn.lines, std::vector<std::string>{png.toStdString()});
    // An unreadable picture would load with width 0, so this line also proves that the file was
    // written.
    EXPECT_EQ(QImage(png).width(), preview::render(wav).image.width());

    const QString chosen = path(QStringLiteral("chosen.png"));
    EXPECT_EQ(run({QStringLiteral("preview"), wav, QStringLiteral("--out"), chosen, QStringLiteral("--fft"), QStringLiteral("64")}).exitCode,
              cli::Success);
    EXPECT_FALSE(QImage(chosen).isNull());

    // Three mistakes that count as wrong usage: a transform size that is no power of two, an
    // output that would overwrite the recording, and an input that does not exist.
    for (const QStringList& misuse : {QStringList{QStringLiteral("preview"), wav, QStringLiteral("--fft"), QStringLiteral("1000")},
                                      QStringList{QStringLiteral("preview"), wav, QStringLiteral("--out"), wav},
                                      QStringList{QStringLiteral("preview"), path(QStringLiteral("missing.WAV"))}}) {
        SCOPED_TRACE(misuse.join(' ').toStdString());
        EXPECT_EQ(run(misuse).exitCode, cli::UsageError);
    }
    // An existing folder is valid usage but cannot be drawn, hence the other exit code; no picture
    // may be left behind.
    const CliRun refused = run({QStringLiteral("preview"), folder.path(), QStringLiteral("--out"), path(QStringLiteral("x.png"))});
    EXPECT_EQ(refused.exitCode, cli::Failed);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("x.png"))));
}

// The values that once made preview loop until it ran out of memory: each now ends
// with a picture and a note, or with a clear error.
TEST_F(PreviewTest, LyrctlEndsOnValuesBeyondAnyRecording)
{
    const auto sigmf = [](const char* rate, const char* frequency) {
        return QByteArray(R"({"global": {"core:datatype": "ci32_le", "core:version": "1.2.0", "core:sample_rate": )") + rate +
               R"(}, "captures": [{"core:sample_start": 0, "core:frequency": )" + frequency + "}]}";
    };
    recorder::WavHeader oneHertz = recorder::FinalWavHeader(3, 8 * 4096);
    // The four rate bytes are cleared and the lowest set to 1, which makes a rate of 1 Hz in
    // little-endian order.
    std::fill(oneHertz.begin() + 24, oneHertz.begin() + 28, 0);
    oneHertz[24] = 1;
    const QByteArray samples(8 * 4096, 7);
    ASSERT_TRUE(WriteAll(path(QStringLiteral("File1_999999999999999Hz.WAV")),
                         QByteArray(reinterpret_cast<const char*>(oneHertz.data()), qsizetype(oneHertz.size())) + samples));
    for (const char* stem : {"far", "farBelow", "slow"})
        ASSERT_TRUE(WriteAll(path(QLatin1String(stem) + QStringLiteral(".sigmf-data")), samples));
    ASSERT_TRUE(WriteAll(path(QStringLiteral("far.sigmf-meta")), sigmf("327680", "1e300")));
    ASSERT_TRUE(WriteAll(path(QStringLiteral("farBelow.sigmf-meta")), sigmf("327680", "-1e300")));
    ASSERT_TRUE(WriteAll(path(QStringLiteral("slow.sigmf-meta")), sigmf("1e-300", "7100000")));
    // farBelow is opened by its data half, so its note can only appear if the metadata beside it
    // was read. The name with fifteen nines is reported as 1e+15 because the message rounds it.
    const struct {
        QString file;
        int exitCode;
        QString said;  // in the line before the last
    } cases[] = {
        {QStringLiteral("far.sigmf-meta"), cli::Success, QStringLiteral("Note: a centre frequency of 1e+300 Hz is out of range")},
        {QStringLiteral("farBelow.sigmf-data"), cli::Success, QStringLiteral("Note: a centre frequency of -1e+300 Hz is out of range")},
        {QStringLiteral("File1_999999999999999Hz.WAV"), cli::Success, QStringLiteral("Note: a centre frequency of 1e+15 Hz is out of range")},
        {QStringLiteral("slow.sigmf-meta"), cli::Failed, QStringLiteral("a sample rate of 1e-300 cannot be shown")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const CliRun drawn = run({QStringLiteral("preview"), path(c.file)});
        EXPECT_EQ(drawn.exitCode, c.exitCode);
        ASSERT_FALSE(drawn.lines.empty());
        // On success the last line is left for the picture's path and the note stands before it;
        // on failure the reason is the last line. The size check keeps the index -2 within the
        // list.
        const std::string said = c.exitCode == cli::Success && drawn.lines.size() > 1 ? drawn.lines.end()[-2] : drawn.lastLine();
        EXPECT_TRUE(QString::fromStdString(said).contains(c.said)) << said;
        const QString png = preview::DefaultPictureName(path(c.file));
        // A picture must exist exactly when the command succeeded; QImage is null for a missing
        // file.
        EXPECT_EQ(QImage(png).isNull(), c.exitCode != cli::Success) << png.toStdString();
    }
}

// Two tones 6 dB apart, without noise (the simulator's) and in noise: the colour
// scale's top is the louder tone, its floor a little below the noise, and the
// quieter tone shows in a clearly other colour, not in the louder one's yellow.
TEST_F(PreviewTest, ToneSixDbBelowAnotherShowsInAnotherColour)
{
    const CliRun downloaded = run({QStringLiteral("download"), QStringLiteral("0"), QStringLiteral("--dir"), folder.path()});
    ASSERT_EQ(downloaded.exitCode, cli::Success) << downloaded.lastLine();
    constexpr int kFrames = 300000;
    const QString noisy = path(QStringLiteral("File2_327680Spls_7100000Hz.WAV"));
    // A fixed seed makes the noise repeat from run to run, so the limits below do not fail at
    // random.
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 0.05);
    // Amplitudes of 0.4 and 0.2 differ by 20 * log10(2) = 6.02 dB. Together with noise of
    // deviation 0.05 they stay far from full scale, so no sample overflows.
    WriteWav(noisy, Of(recorder::FinalWavHeader(3, uint64_t(kFrames) * 8)), 32, kFrames, [&](int n) {
        return Tone(0.4, kUpperTone, n) + Tone(0.2, kLowerTone, n) + std::complex<double>(noise(random), noise(random));
    });
    const struct {
        const char* name;
        QString file;
        bool noise;
    } cases[] = {
        {"withoutNoise", QString::fromStdString(downloaded.lines.at(0)), false},
        {"inNoise", noisy, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const preview::Waterfall waterfall = preview::render(c.file);
        ASSERT_TRUE(waterfall.ok()) << waterfall.error.toStdString();
        const std::vector<double> levels = ColumnLevels(waterfall);
        const auto peakNear = [&](double tone) {
            const int column = ColumnOf(tone, 1024);
            // The highest of five columns is taken, two on either side of the expected one, as a
            // tone between bins may peak next door. Dividing by the height turns the column's sum
            // into a mean level.
            return *std::max_element(levels.begin() + column - 2, levels.begin() + column + 3) / waterfall.plot.height();
        };
        const double louder = peakNear(kUpperTone);
        const double quieter = peakNear(kLowerTone);

        EXPECT_GT(louder, 0.97) << "the top of the scale";
        // One colour step is 1/255, so 0.08 is a little over 20 steps. On a scale linear in
        // decibels and 60 dB wide, 6 dB makes about 0.1; a much wider scale would push the tones
        // too close together.
        EXPECT_GT(louder - quieter, 0.08) << "at least 20 of the map's 256 colours apart";
        // The scale must span 20 to 60 dB; the small slack absorbs floating-point rounding.
        const double range = waterfall.topDb - waterfall.floorDb;
        EXPECT_GE(range, 20 - 1e-3);
        EXPECT_LE(range, 60 + 1e-3);
        // The median column stands for the background, since the tones fill only a few of the 1024
        // columns. The copy is needed because nth_element reorders its input.
        std::vector<double> sorted = levels;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const double background = sorted[sorted.size() / 2] / waterfall.plot.height();
        if (c.noise) {
            EXPECT_GT(background, 0.03) << "the noise shows, dark";
            EXPECT_LT(background, 0.25);
        } else {
            // Exactly 0 means that the median column has the map's first colour in every row.
            EXPECT_EQ(background, 0.0) << "below the scale, nothing but the tones";
        }
    }
}

TEST(PreviewAxis, TicksAtRoundStepsWithEnoughDecimals)
{
    const auto labels = [](const std::vector<preview::Tick>& ticks) {
        QStringList texts;
        for (const preview::Tick& tick : ticks)
            texts << tick.label;
        return texts;
    };
    EXPECT_EQ(preview::RoundStep(327680, 8), 50000);
    // The ends are 7100000 Hz plus and minus half of 327680, and ticks fall on multiples of the
    // step, not on the ends. All labels share the decimals the step needs, hence 7.00 and not 7.
    EXPECT_EQ(labels(preview::TicksBetween(6936160, 7263840, 50000, 1e6, QStringLiteral(" MHz"))),
              QStringList({"6.95 MHz", "7.00 MHz", "7.05 MHz", "7.10 MHz", "7.15 MHz", "7.20 MHz", "7.25 MHz"}));
    // The last argument asks for a plus sign on positive offsets; zero stays without a sign.
    EXPECT_EQ(labels(preview::TicksBetween(-20480, 20480, 10000, 1e3, QStringLiteral(" kHz"), true)),
              QStringList({"-20 kHz", "-10 kHz", "0 kHz", "+10 kHz", "+20 kHz"}));
}

// About five ticks at a round step, whatever the recording's length: a table of
// lengths with their steps, and every length from a microsecond to a day.
TEST(PreviewAxis, TimeGetsAboutFiveTicksAtRoundSteps)
{
    // For example 0.096 s at step 0.02 gives the five ticks 0 to 0.08, and 3600 s at 1000 gives
    // four. A length that is zero, negative, infinite or not a number falls back to step 1.
    const std::pair<double, double> steps[] = {
        {0.096, 0.02}, {0.0034, 0.001}, {1.0, 0.2}, {6.68, 2}, {3600, 1000}, {25e-6, 5e-6}, {0.45, 0.1},
        {0, 1}, {-1, 1}, {std::numeric_limits<double>::infinity(), 1}, {std::numeric_limits<double>::quiet_NaN(), 1},
    };
    for (const auto& [seconds, step] : steps)
        EXPECT_DOUBLE_EQ(preview::StepForAbout(seconds, 5), step) << seconds;

    // Growing by 7 percent a turn gives some 370 lengths over nearly eleven decades, so each
    // decade is tried at many places between the round steps.
    for (double seconds = 1e-6; seconds < 86400; seconds *= 1.07) {
        SCOPED_TRACE(seconds);
        const double step = preview::StepForAbout(seconds, 5);
        // Dividing by the power of ten below leaves the leading digit: 0.02 / 0.01 = 2. The 1e-9
        // keeps a logarithm that comes out a hair under a whole number, as it may for 0.001, from
        // being floored one decade too low, which would give 10 instead of 1.
        const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
        EXPECT_TRUE(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 || std::abs(mantissa - 5) < 1e-9)
            << step;
        const std::vector<preview::Tick> ticks = preview::TicksBetween(0, seconds, step, 1, QStringLiteral(" s"));
        EXPECT_GE(ticks.size(), 4u);
        EXPECT_LE(ticks.size(), 8u);
    }
}

TEST(PreviewColours, LightnessRisesAlongTheMap)
{
    const preview::ColorMap colours;
    // Starts below every grey value, so the first colour passes.
    int previous = -1;
    for (const QRgb colour : colours.table()) {
        const int grey = qGray(colour);
        // Equal neighbours are allowed, since close colours may round to the same grey; only a
        // step back towards dark fails.
        EXPECT_GE(grey, previous);
        previous = grey;
    }
    // On the grey scale of 0 to 255 the map must also start dark and end light; a map of one flat
    // colour would pass the loop alone.
    EXPECT_LT(qGray(colours.table().front()), 60);
    EXPECT_GT(qGray(colours.table().back()), 200);
}

}  // namespace
}  // namespace lyr::test

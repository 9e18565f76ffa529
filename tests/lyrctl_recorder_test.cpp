// lyrctl's recorder commands against the simulated device: what they print, their
// last lines, their exit status, and the files they write.
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include "link/Protocol.h"
#include "recorder/RecorderTexts.h"
#include "recorder/WavHeader.h"
#include "tests/support/LyrctlRun.h"
#include "tests/support/RecorderSim.h"
#include "tests/support/SigmfCheck.h"

namespace lyr::test {
namespace {

// Runs lyrctl's recorder commands in turn against a device simulator that the fixture starts for
// each test, and compares what they print, how they exit and what they leave on disk. run() puts
// the simulator's address in front of a command, and download() goes through run() with the test's
// temporary folder as the target. Expected results come from the simulator's recordings, which the
// fixture copies at start; tests that need other entries or a faulty transfer change the model
// through withModel before they run a command. The last tests interrupt transfers with a signal
// and offer uploads that are not regular files. Text() turns the string_view constants into
// strings that can be joined and compared.
std::string Text(std::string_view text)
{
    return std::string(text);
}

class LyrctlRecorderTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so the tests can rely on a usable
    // folder and a started simulator.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(sim.start(0));
        // The copy is taken once. A test that replaces the model's recordings afterwards must not
        // compare against this member, which still holds the original entries.
        sim.withModel([this](sim::DeviceModel& model) { recordings = model.recorder().recordings(); });
    }
    CliRun run(const QStringList& command)
    {
        // The port is asked from the simulator at each call instead of being fixed. The --device
        // option has to stand before the command's own name, so it is put in front of the whole
        // list.
        return RunLyrctl(QStringList{QStringLiteral("--device"), QStringLiteral("127.0.0.1:%1").arg(sim.port())} + command);
    }
    CliRun download(const QStringList& options)
    {
        // The row number is part of options, along with switches such as --raw. A test that needs
        // another folder has to call run() itself, since --dir is already given here.
        return run(QStringList{QStringLiteral("download"), QStringLiteral("--dir"), folder.path()} + options);
    }
    QString path(const QString& name) const { return folder.filePath(name); }

    QTemporaryDir folder;
    sim::DeviceSimulator sim;
    std::vector<sim::Recording> recordings;  // the simulator's store
};

TEST_F(LyrctlRecorderTest, ListPrintsRowsThenItsEndText)
{
    const CliRun listed = run({QStringLiteral("list")});

    EXPECT_EQ(listed.exitCode, cli::Success);
    // One line for each recording and one for the end text. This must hold before the lines below
    // are indexed, so it is an assertion that ends the test.
    ASSERT_EQ(listed.lines.size(), recordings.size() + 1);
    EXPECT_EQ(listed.lines[0], "0\t" + recordings[0].entry);
    EXPECT_EQ(listed.lines[8], "8\t" + recordings[8].entry);
    EXPECT_EQ(listed.lastLine(), Text(recorder::text::ListLoaded));
}

// Entries come from the device: a newline must not forge a ROW<TAB>ENTRY line, and
// escape sequences must not reach the terminal.
TEST_F(LyrctlRecorderTest, ListEscapesControlCharactersInEntries)
{
    // The first entry carries a newline followed by text shaped like row 1, and the second carries
    // escape sequences, a bell and a backslash. The store is changed before the command runs, so
    // the list already contains them.
    sim.withModel([](sim::DeviceModel& model) {
        model.recorder().recordings() = {sim::TextRecording("0001 B3 12:00\n1\tFORGED", "x"),
                                         sim::TextRecording("\x1b]0;title\x07\x1b[2J\\", "x")};
    });

    const CliRun listed = run({QStringLiteral("list")});

    EXPECT_EQ(listed.exitCode, cli::Success);
    // Exactly three lines prove that the embedded newline did not start a row. The tab after the
    // row number stays a real one, while a tab inside an entry becomes a backslash and a t. A
    // backslash in the entry is doubled, so escaped output cannot be mistaken for text that
    // contained the same characters.
    EXPECT_EQ(listed.lines, (std::vector<std::string>{"0\t0001 B3 12:00\\n1\\tFORGED",
                                                      "1\t\\x1b]0;title\\x07\\x1b[2J\\\\",
                                                      Text(recorder::text::ListLoaded)}));
}

TEST_F(LyrctlRecorderTest, DownloadPrintsTheFileItWrote)
{
    // Rows count from 0 and file names from 1, so row 1 is written as File2. The name also carries
    // the number of samples and the frequency in Hz.
    const QString wav = path(QStringLiteral("File2_163840Spls_145500000Hz.WAV"));

    const CliRun decoded = download({QStringLiteral("1")});

    EXPECT_EQ(decoded.exitCode, cli::Success);
    EXPECT_EQ(decoded.lines, (std::vector<std::string>{wav.toStdString(), Text(recorder::text::FileLoaded)}));

    // An existing file is replaced only when asked to.
    const Bytes first = ReadAll(wav);
    // Different bytes are put in the file's place, so both a wrong replacement and a missing one
    // show up in the comparisons below.
    ASSERT_TRUE(WriteAll(wav, "older"));
    const CliRun kept = download({QStringLiteral("1")});
    EXPECT_EQ(kept.exitCode, cli::Failed);
    // Nobody answers the question in this run, so it counts as answered with No. The command fails
    // and prints the question with that answer as its last line.
    EXPECT_EQ(kept.lastLine(), Text(recorder::text::OverwriteQuestion) + " [No]");
    EXPECT_EQ(ReadAll(wav), (Bytes{'o', 'l', 'd', 'e', 'r'}));

    const CliRun replaced = download({QStringLiteral("1"), QStringLiteral("--overwrite")});
    EXPECT_EQ(replaced.exitCode, cli::Success);
    EXPECT_TRUE(ReadAll(wav) == first);
}

// Gives an empty object when the file cannot be opened or does not hold a JSON object. Looking up
// a key then yields a default such as 0 or an empty string, so a missing sidecar fails the
// caller's comparison and does not stop the program.
QJsonObject JsonIn(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

TEST_F(LyrctlRecorderTest, RawDownloadDecodesOfflineToTheSameWav)
{
    // Two downloads of the same row: the undecoded copy is the input for decode, and the WAV made
    // with --swap is the reference its output has to equal.
    const CliRun raw = download({QStringLiteral("5"), QStringLiteral("--raw")});
    const CliRun swapped = download({QStringLiteral("5"), QStringLiteral("--swap")});

    ASSERT_EQ(raw.exitCode, cli::Success);
    ASSERT_EQ(swapped.exitCode, cli::Success);
    // The first printed line is the path of the file written. The tests take names from there and
    // need not rebuild them.
    const QString hex = QString::fromStdString(raw.lines.at(0));
    EXPECT_TRUE(ReadAll(hex) == ConcatenatedBlocks(recordings[5]));
    // Beside it, what decoding it takes.
    const QJsonObject sidecar = JsonIn(hex + QStringLiteral(".json"));
    EXPECT_EQ(sidecar.value(QStringLiteral("header_flags")).toInt(), 0xC4);
    EXPECT_EQ(sidecar.value(QStringLiteral("units_total")).toInt(), int(recordings[5].units));
    EXPECT_EQ(sidecar.value(QStringLiteral("list_entry")).toString().toStdString(), recordings[5].entry);
    EXPECT_EQ(FilesIn(folder.path()).size(), 3) << "the copy, its sidecar and the WAV; nothing temporary";

    // Row 5's header flags are 0xC4: given, or taken from the sidecar.
    const QString decodedOffline = path(QStringLiteral("offline.wav"));
    // 0xC4 is 12 * 16 + 4 = 196, so the first two passes give the same flags in hexadecimal and
    // decimal. The empty list leaves --flags out and makes decode read them from the sidecar.
    for (const QStringList& flags : {QStringList{QStringLiteral("--flags"), QStringLiteral("0xC4")},
                                     QStringList{QStringLiteral("--flags"), QStringLiteral("196")}, QStringList{}}) {
        SCOPED_TRACE(flags.join(' ').toStdString());
        // Without this, a pass could be compared with the output of the pass before it, and decode
        // would meet an existing file.
        QFile::remove(decodedOffline);
        // --swap has to be repeated here because the reference WAV was downloaded with it, and the
        // sidecar checks above show nothing that would supply it.
        const CliRun decoded = run(QStringList{QStringLiteral("decode")} + flags +
                                   QStringList{QStringLiteral("--swap"), hex, decodedOffline});
        EXPECT_EQ(decoded.exitCode, cli::Success) << decoded.lastLine();
        EXPECT_TRUE(decoded.lines.empty()) << "no end text";
        EXPECT_TRUE(ReadAll(decodedOffline) == ReadAll(QString::fromStdString(swapped.lines.at(0))));
    }
}

// Every kind of sample recording: one with a WAV header at 32 bits, one at 24 bits,
// and one the design saves without a header.
TEST_F(LyrctlRecorderTest, SigmfPairDescribesItsSamples)
{
    // Each row is paired with the signal its samples are computed from. The pairs must agree with
    // the simulator's default store, because ExpectedSamples builds the reference from the signal
    // given here.
    const std::pair<int, sim::Signal> rows[] = {{0, sim::Signal::TwoTones}, {3, sim::Signal::Chirp}, {6, sim::Signal::TwoTones}};
    for (const auto& [row, signal] : rows) {
        const sim::Recording& recording = recordings[size_t(row)];
        const recorder::RecordingFlags flags{recording.flags};
        SCOPED_TRACE(recording.entry);
        const CliRun written = download({QString::number(row), QStringLiteral("--sigmf")});
        ASSERT_EQ(written.exitCode, cli::Success) << written.lastLine();
        const QString data = QString::fromStdString(written.lines.at(0));
        ASSERT_TRUE(data.endsWith(QStringLiteral("Hz.sigmf-data")));
        // Cutting five characters removes "-data" and leaves the name ending in ".sigmf", to which
        // "-meta" is added. Both files of a pair therefore share everything up to that point.
        const QString meta = data.chopped(5) + QStringLiteral("-meta");
        QFile metaFile(meta);
        ASSERT_TRUE(metaFile.open(QIODevice::ReadOnly));
        const QJsonDocument document = QJsonDocument::fromJson(metaFile.readAll());

        EXPECT_EQ(SigmfProblems(document), QStringList());
        const QJsonObject global = document.object().value(QStringLiteral("global")).toObject();
        const QJsonObject capture = document.object().value(QStringLiteral("captures")).toArray().at(0).toObject();
        EXPECT_EQ(global.value(QStringLiteral("core:datatype")).toString(), QStringLiteral("ci32_le"));
        EXPECT_EQ(global.value(QStringLiteral("core:sample_rate")).toDouble(), double(flags.sampleRate()));
        EXPECT_EQ(global.value(QStringLiteral("lyr:sample_bits")).toInt(), flags.bitsPerSample());
        EXPECT_TRUE(global.value(QStringLiteral("core:recorder")).toString().startsWith(QStringLiteral("lyr71 ")));
        EXPECT_FALSE(global.value(QStringLiteral("core:hw")).toString().isEmpty());
        // The default of -1 keeps a missing key from passing as the expected 0.
        EXPECT_EQ(capture.value(QStringLiteral("core:sample_start")).toInt(-1), 0);
        // The frequency is the part of the list entry from position 16 on. Commas and surrounding
        // spaces are taken out before the conversion, so "7,100,000" would become 7100000. An
        // entry shorter than 16 characters would make substr throw.
        EXPECT_EQ(capture.value(QStringLiteral("core:frequency")).toDouble(),
                  QString::fromStdString(recording.entry.substr(16)).remove(u',').trimmed().toDouble());
        // The checksum is taken over the data file as it lies on disk. It ties the two files
        // together but says nothing about whether the samples are right, which the loop further
        // down checks.
        const Bytes bytes = ReadAll(data);
        EXPECT_EQ(global.value(QStringLiteral("core:sha512")).toString(),
                  QString::fromLatin1(QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                                               QCryptographicHash::Sha512).toHex()));

        EXPECT_TRUE(global.value(QStringLiteral("core:description")).toString().contains(QStringLiteral("I is the WAV's left channel, Q its right")));

        // ci32_le: eight bytes a sample, I then Q as the WAV's left and right, 24-bit
        // samples in the top bits.
        const Bytes decoded = ExpectedSamples(signal, flags, recording.blockCount(), false);
        const size_t width = size_t(flags.bytesPerSample());
        // A frame is one left and one right sample, so it takes 2 * width bytes: 6 at 24 bits and
        // 8 at 32 bits. In the SigMF data it takes 8 bytes at either width.
        const size_t frames = decoded.size() / (2 * width);
        ASSERT_EQ(bytes.size(), frames * 8);
        // Builds the expected 32-bit value from a little-endian sample of width bytes. At width 3
        // the shifts are 8, 16 and 24, so the bytes 01 02 03 give 0x03020100 with a zero low byte;
        // at width 4 they are 0, 8, 16 and 24. Adding 4 before subtracting width keeps the
        // unsigned arithmetic from wrapping.
        auto widened = [&](size_t frame, size_t sample) {
            uint32_t value = 0;
            for (size_t i = 0; i < width; ++i)
                value |= uint32_t(decoded[frame * 2 * width + sample * width + i]) << (8 * (i + 4 - width));
            return value;
        };
        // Looks at one frame in 97, which keeps the number of comparisons small. As 97 is odd, the
        // frames looked at do not keep falling on the same position within blocks whose length is
        // a power of two.
        for (size_t frame = 0; frame < frames; frame += 97) {
            EXPECT_EQ(ReadLe32(bytes, frame * 8), widened(frame, 0)) << "I of frame " << frame;
            EXPECT_EQ(ReadLe32(bytes, frame * 8 + 4), widened(frame, 1)) << "Q of frame " << frame;
        }
    }
    EXPECT_EQ(FilesIn(folder.path()).size(), 6) << "three pairs, nothing else";
}

// The SigMF pair and the WAV file of one recording with the same "Swap L/R" hold the
// same frames in the same order: I the WAV's left sample, Q its right, widened.
TEST_F(LyrctlRecorderTest, SigmfHoldsTheWavsFramesWidenedLeftAsI)
{
    // One row from each of two recordings, with and without --swap. The comparison below takes the
    // sample width from the recording's flags, so it serves any width up to four bytes.
    const struct {
        int row;
        bool swap;
    } cases[] = {{0, false}, {0, true}, {4, false}, {4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << (c.swap ? " swapped" : ""));
        // A folder for each case, such as "row0" and "row0swapped", keeps a download from meeting
        // a file that an earlier case wrote.
        const QString dir = path(QStringLiteral("row%1%2").arg(c.row).arg(c.swap ? "swapped" : ""));
        ASSERT_TRUE(QDir().mkdir(dir));
        QStringList options{QStringLiteral("download"), QString::number(c.row), QStringLiteral("--dir"), dir};
        if (c.swap)
            options << QStringLiteral("--swap");
        const CliRun wavRun = run(options);
        // Takes over the same options, --swap included, because the two files are comparable only
        // when both were made with the same channel order.
        const CliRun sigmfRun = run(options + QStringList{QStringLiteral("--sigmf")});
        ASSERT_EQ(wavRun.exitCode, cli::Success) << wavRun.lastLine();
        ASSERT_EQ(sigmfRun.exitCode, cli::Success) << sigmfRun.lastLine();
        const Bytes wav = ReadAll(QString::fromStdString(wavRun.lines.at(0)));
        const Bytes sigmf = ReadAll(QString::fromStdString(sigmfRun.lines.at(0)));
        const size_t width = size_t(recorder::RecordingFlags{recordings[size_t(c.row)].flags}.bytesPerSample());
        const size_t frames = sigmf.size() / 8;
        // Rules out a comparison of two empty or nearly empty files, which would otherwise pass.
        ASSERT_GT(frames, 1000u);
        // The loop below steps through the WAV by width and copies whole samples. This equality
        // guarantees that the data after the header divides evenly, so the last copy does not run
        // past the end.
        ASSERT_EQ(wav.size(), recorder::kWavHeaderBytes + frames * 2 * width) << "a frame of each for each of the other";

        Bytes widened;
        // Puts 4 - width zero bytes in front of each sample. In little-endian order the first byte
        // is the lowest, so the 24-bit sample 01 02 03 becomes 00 01 02 03, the same value moved
        // into the top bits. A 32-bit sample gets no zeros and is copied unchanged.
        for (size_t at = recorder::kWavHeaderBytes; at < wav.size(); at += width) {
            widened.insert(widened.end(), 4 - width, 0);
            widened.insert(widened.end(), wav.begin() + ptrdiff_t(at), wav.begin() + ptrdiff_t(at + width));
        }
        // Compares the whole files, unlike the sampled check in the test above. Reaching the end
        // of widened means that no byte differed. Otherwise the offset tells the place: offset 20
        // is frame 20 / 8 = 2, and 20 % 8 = 4 is not below 4, so the sample is Q.
        const auto differ = std::mismatch(widened.begin(), widened.end(), sigmf.begin(), sigmf.end());
        EXPECT_EQ(differ.first, widened.end()) << "first difference in frame " << (differ.first - widened.begin()) / 8
                                               << ", " << ((differ.first - widened.begin()) % 8 < 4 ? "I" : "Q");
    }
}

// A word file's raw copy already holds its text: decoding it, with the flags given or
// from the sidecar, writes the decoded download's text file byte for byte, and
// replaces a link at OUT's name as every output does instead of writing through it.
TEST_F(LyrctlRecorderTest, DecodeOfAWordFilesRawCopyWritesItsText)
{
    const CliRun raw = download({QStringLiteral("7"), QStringLiteral("--raw")});
    const CliRun text = download({QStringLiteral("7")});
    ASSERT_EQ(raw.exitCode, cli::Success) << raw.lastLine();
    ASSERT_EQ(text.exitCode, cli::Success) << text.lastLine();
    const QString hex = QString::fromStdString(raw.lines.at(0));
    const QString txt = QString::fromStdString(text.lines.at(0));
    ASSERT_TRUE(txt.endsWith(QStringLiteral(".TXT"))) << txt.toStdString();
    const Bytes downloaded = ReadAll(txt);
    ASSERT_FALSE(downloaded.empty());
    const QString linked = path(QStringLiteral("linked.txt"));
    // This file is the target of the link placed at OUT. Its bytes show later whether decode wrote
    // through the link.
    ASSERT_TRUE(WriteAll(linked, "kept"));
    const QString out = path(QStringLiteral("decoded.TXT"));

    // 0xE0 is 14 * 16 = 224, so the two given forms mean the same flags; the empty list leaves
    // them to the sidecar.
    for (const QStringList& flags : {QStringList{QStringLiteral("--flags"), QStringLiteral("0xE0")},
                                     QStringList{QStringLiteral("--flags"), QStringLiteral("224")}, QStringList{}}) {
        SCOPED_TRACE(flags.join(' ').toStdString());
        // Removes the plain file the previous pass left, so that a link can be created under the
        // same name. Creating it would fail if the name were still taken.
        QFile::remove(out);
        ASSERT_TRUE(QFile::link(linked, out));

        const CliRun decoded = run(QStringList{QStringLiteral("decode")} + flags + QStringList{hex, out});

        EXPECT_EQ(decoded.exitCode, cli::Success) << decoded.err << decoded.lastLine();
        EXPECT_TRUE(decoded.lines.empty()) << "no end text";
        // OUT must now be a file of its own, and the link's former target must still hold its four
        // bytes. Either check alone would miss one way of getting this wrong.
        EXPECT_FALSE(QFileInfo(out).isSymLink());
        EXPECT_TRUE(ReadAll(out) == downloaded);
        EXPECT_EQ(ReadAll(linked), (Bytes{'k', 'e', 'p', 't'}));
    }
    EXPECT_EQ(FilesIn(folder.path()).size(), 5) << "the copy, its sidecar, the text, the linked file and OUT; nothing temporary";
}

TEST_F(LyrctlRecorderTest, DecodeRefusesItsOwnInputAndFilesThatAreNone)
{
    const CliRun raw = download({QStringLiteral("0"), QStringLiteral("--raw")});
    ASSERT_EQ(raw.exitCode, cli::Success);
    const QString hex = QString::fromStdString(raw.lines.at(0));
    const Bytes copy = ReadAll(hex);
    const QString symlink = path(QStringLiteral("link.HEX"));
    const QString hardlink = path(QStringLiteral("hard.HEX"));
    // The same file under two further names. Comparing path texts would miss both, and following
    // symbolic links would still miss the hard link, which is an equal name for the same inode.
    ASSERT_TRUE(QFile::link(hex, symlink));
    ASSERT_EQ(::link(QFile::encodeName(hex).constData(), QFile::encodeName(hardlink).constData()), 0);
    for (const QString& out : {hex, symlink, hardlink}) {
        SCOPED_TRACE(out.toStdString());
        const CliRun same = run({QStringLiteral("decode"), hex, out});
        EXPECT_EQ(same.exitCode, cli::UsageError);
        EXPECT_NE(same.err.find("is the input file itself"), std::string::npos) << same.err;
        // An output opened for writing before the check would already have emptied the input, so
        // the contents are compared as well as the exit status.
        EXPECT_TRUE(ReadAll(hex) == copy);
    }

    const QString fifo = path(QStringLiteral("pipe.HEX"));
    // Nobody writes to this pipe, so an ordinary open for reading would wait without end and hang
    // the test. The refusal has to come without such an open.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString out = path(QStringLiteral("out.wav"));
    // A pipe, an endless device and a folder. The flags are given explicitly because none of the
    // three has a sidecar, and the refusal should be about the kind of file.
    for (const QString& input : {fifo, QStringLiteral("/dev/zero"), folder.path()}) {
        SCOPED_TRACE(input.toStdString());
        const CliRun refused = run({QStringLiteral("decode"), QStringLiteral("--flags"), QStringLiteral("0xC0"), input, out});
        EXPECT_EQ(refused.exitCode, cli::Failed);
        // rfind with start position 0 can match only at the beginning, so this asks whether the
        // line starts with the text. What follows "it is" differs for each kind of input and is
        // left open.
        EXPECT_EQ(refused.lastLine().rfind("Cannot read file " + input.toStdString() + ": it is ", 0), 0u)
            << refused.lastLine();
        EXPECT_FALSE(QFileInfo::exists(out));
    }

    // A sidecar that belongs to a copy of another size, larger or smaller, is not believed.
    const QJsonObject written = JsonIn(hex + QStringLiteral(".json"));
    // Each pass starts from the sidecar as it was written, so the changes do not add up: the total
    // is first 16 too high and then 16 too low. --flags is left out below, which makes decode
    // depend on the sidecar.
    for (const int change : {16, -16}) {
        SCOPED_TRACE(change);
        QJsonObject sidecar = written;
        sidecar.insert(QStringLiteral("units_total"), sidecar.value(QStringLiteral("units_total")).toInt() + change);
        ASSERT_TRUE(WriteAll(hex + QStringLiteral(".json"), QJsonDocument(sidecar).toJson()));
        const CliRun mismatched = run({QStringLiteral("decode"), hex, out});
        EXPECT_EQ(mismatched.exitCode, cli::Failed);
        EXPECT_NE(mismatched.lastLine().find("belongs to another file"), std::string::npos) << mismatched.lastLine();
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

// A decoded picture is saved, never only drawn: to --bmp, or else beside the other
// downloads under the entry's name; that one is kept unless --overwrite.
TEST_F(LyrctlRecorderTest, PictureGoesToTheBitmapOrIntoTheFolder)
{
    const QString bitmap = path(QStringLiteral("screen.bmp"));
    const CliRun drawn = download({QStringLiteral("8"), QStringLiteral("--bmp"), bitmap});
    EXPECT_EQ(drawn.exitCode, cli::Success);
    EXPECT_EQ(drawn.lines, (std::vector<std::string>{bitmap.toStdString(), Text(recorder::text::PictureTransferred)}));
    // The bitmap lies in the download folder itself, so this also shows that no second picture was
    // saved under the entry's name.
    EXPECT_EQ(FilesIn(folder.path()), QStringList{QStringLiteral("screen.bmp")});
    // The 800 by 480 screen has five pixels of frame on each side, which gives 810 by 490.
    EXPECT_EQ(QImage(bitmap).size(), QSize(810, 490));
    // Empties the folder, so that the file found after the next download must come from that
    // download.
    ASSERT_TRUE(QFile::remove(bitmap));

    const CliRun saved = download({QStringLiteral("8")});
    EXPECT_EQ(saved.exitCode, cli::Success);
    // Needs exactly one file before first() is called, which must not be used on an empty list.
    ASSERT_EQ(FilesIn(folder.path()).size(), 1);
    const QString name = FilesIn(folder.path()).first();
    EXPECT_TRUE(name.endsWith(QStringLiteral("Hz.BMP"))) << name.toStdString();
    EXPECT_EQ(saved.lines.front(), path(name).toStdString());
    EXPECT_EQ(QImage(path(name)).size(), QSize(810, 490));

    // The picture saved just before is in the way now. The refusal names the switch that allows
    // replacing it, and the last download uses that switch.
    const CliRun kept = download({QStringLiteral("8")});
    EXPECT_EQ(kept.exitCode, cli::Failed);
    EXPECT_NE(kept.lastLine().find("--overwrite"), std::string::npos) << kept.lastLine();
    EXPECT_EQ(download({QStringLiteral("8"), QStringLiteral("--overwrite")}).exitCode, cli::Success);
}

TEST_F(LyrctlRecorderTest, FailuresExitWithOne)
{
    // One fault serves the three forms of output below. The transfer breaks at a block and not at
    // the start, so output may already have been begun when the error is found, and it must be
    // gone afterwards.
    sim.withModel([](sim::DeviceModel& model) {
        sim::DownloadFaults faults;
        faults.wrongSequenceAtBlock = 1;
        model.recorder().setDownloadFaults(faults);
    });
    for (const QStringList& options : {QStringList{QStringLiteral("1")}, QStringList{QStringLiteral("1"), QStringLiteral("--raw")},
                                       QStringList{QStringLiteral("1"), QStringLiteral("--sigmf")}}) {
        SCOPED_TRACE(options.join(' ').toStdString());
        const CliRun broken = download(options);
        EXPECT_EQ(broken.exitCode, cli::Failed);
        EXPECT_EQ(broken.lastLine(), Text(recorder::text::ReadError));
        EXPECT_TRUE(FilesIn(folder.path()).isEmpty()) << "no file, no sidecar, no metadata";
    }

    // Row 40 lies beyond the end of the list. The number itself is well formed, so this is an
    // ordinary failure and not a usage error.
    const CliRun beyond = download({QStringLiteral("40")});
    EXPECT_EQ(beyond.exitCode, cli::Failed);
    EXPECT_EQ(beyond.lastLine(), Text(recorder::text::FileEmpty));

    // The file exists and the simulator is running, yet the upload is refused. The name ends in
    // lower-case .hex, while the uploads that succeed in these tests end in .HEX.
    const QString lower = path(QStringLiteral("up.hex"));
    ASSERT_TRUE(WriteAll(lower, "data"));
    const CliRun refused = run({QStringLiteral("upload"), lower});
    EXPECT_EQ(refused.exitCode, cli::Failed);
    EXPECT_EQ(refused.lastLine(), Text(text::NoConnectionOrFile));
}

// Found out before the recording is asked for, as for a folder that cannot be
// written to.
TEST_F(LyrctlRecorderTest, FolderInTheTargetsPlaceIsRefusedBeforeTheRequest)
{
    // The folder has exactly the name row 0 would be saved under. --overwrite below takes the
    // question about existing files out of play, so the refusal must come from the folder itself.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("File1_327680Spls_7100000Hz.WAV")));

    const CliRun refused = download({QStringLiteral("0"), QStringLiteral("--overwrite")});

    EXPECT_EQ(refused.exitCode, cli::Failed);
    EXPECT_EQ(refused.lastLine(), Text(recorder::text::CannotWrite) + ' ' +
                                      path(QStringLiteral("File1_327680Spls_7100000Hz.WAV")).toStdString() +
                                      " is a folder");
    // Looks for the two bytes side by side anywhere in what the simulator received; search returns
    // the end when they are not there. The check allows a connection and other traffic, but no
    // request for the recording.
    const std::vector<uint8_t> sent = sim.received();
    const uint8_t fileRequest[] = {0x0D, 0x02};
    EXPECT_EQ(std::search(sent.begin(), sent.end(), std::begin(fileRequest), std::end(fileRequest)), sent.end());
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("File1_327680Spls_7100000Hz.WAV"))).isDir());
}

TEST_F(LyrctlRecorderTest, UploadSendsTheFile)
{
    const QString file = path(QStringLiteral("UP.HEX"));
    ASSERT_TRUE(WriteAll(file, QByteArray(1000, '\x42')));

    const CliRun sent = run({QStringLiteral("upload"), file});

    EXPECT_EQ(sent.exitCode, cli::Success);
    EXPECT_EQ(sent.lastLine(), Text(text::TransferFinished));
    // The command's exit does not by itself show that the simulator has taken in the last bytes,
    // so the result is asked for repeatedly until it is complete and equal to the file.
    ASSERT_TRUE(waitUntil([&] {
        sim::UploadResult result;
        sim.withModel([&result](sim::DeviceModel& model) { result = model.recorder().uploadResult(); });
        return result.complete && result.file == Bytes(1000, 0x42);
    }));
}

TEST_F(LyrctlRecorderTest, UsageErrorsAndHelp)
{
    const QString hex = path(QStringLiteral("in.HEX"));
    ASSERT_TRUE(WriteAll(hex, QByteArray(4096, 0)));
    // The input file exists and has a plausible size, so the decode cases fail for their options:
    // 256 does not fit in a byte, 0x2G is not a number, and 0x20 is in range but is not accepted.
    // A missing folder or upload file also counts as misuse here, as does asking for --raw and
    // --sigmf together.
    const std::vector<QStringList> misuses{
        {QStringLiteral("download")},
        {QStringLiteral("download"), QStringLiteral("-1")},
        {QStringLiteral("download"), QStringLiteral("1"), QStringLiteral("--dir"), path(QStringLiteral("missing"))},
        {QStringLiteral("upload"), path(QStringLiteral("missing.HEX"))},
        {QStringLiteral("decode"), QStringLiteral("--flags"), QStringLiteral("256"), hex, path(QStringLiteral("o"))},
        {QStringLiteral("decode"), QStringLiteral("--flags"), QStringLiteral("0x2G"), hex, path(QStringLiteral("o"))},
        {QStringLiteral("decode"), QStringLiteral("--flags"), QStringLiteral("0x20"), hex, path(QStringLiteral("o"))},
        {QStringLiteral("decode"), hex, path(QStringLiteral("o"))},  // no --flags and no sidecar
        {QStringLiteral("download"), QStringLiteral("1"), QStringLiteral("--raw"), QStringLiteral("--sigmf")},
    };
    for (const QStringList& command : misuses) {
        SCOPED_TRACE(command.join(' ').toStdString());
        const CliRun misused = run(command);
        EXPECT_EQ(misused.exitCode, cli::UsageError);
        // Counts line ends, so the message must be exactly two lines, each of them finished.
        EXPECT_EQ(std::count(misused.err.begin(), misused.err.end(), '\n'), 2) << misused.err;
    }
    for (const char* command : {"list", "download", "upload", "decode"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(run({QString::fromLatin1(command), QStringLiteral("--help")}).exitCode, cli::Success);
    }
    // Has to stand before the last command: up to here neither the misuses nor the help texts may
    // have opened a connection.
    EXPECT_EQ(sim.connectionCount(), 0);

    // With the simulator stopped, the same command that succeeds elsewhere must end with the exit
    // status for no connection.
    sim.stop();
    EXPECT_EQ(run({QStringLiteral("list")}).exitCode, cli::NoConnection);
}

}  // namespace
}  // namespace lyr::test

namespace lyr::test {
namespace {

// Searches for three neighbouring bytes, the last being 0, anywhere in the log. A request that has
// arrived only in part gives false, so a caller that polls simply asks again.
bool FileRequested(const std::vector<uint8_t>& received)
{
    const std::vector<uint8_t> request{CMD_RECORDER, 2, 0};
    return std::search(received.begin(), received.end(), request.begin(), request.end()) != received.end();
}

// Ctrl-C in the middle of a transfer: it stops, the command says so and exits 1, no
// file is kept, Ctrl-C is left as it was, and the next lyrctl finds the device ready.
TEST_F(LyrctlRecorderTest, InterruptCancelsADownloadAndAnUpload)
{
    const std::string entry = sim::ListEntryLine(1, "B3", "09:15", 7100000);
    // The recording here and the 1 MiB file below have to keep a transfer going until the timer
    // sees its condition met. With much smaller ones the command could finish before the
    // interrupt.
    sim.withModel([&entry](sim::DeviceModel& model) {
        model.recorder().recordings() = {sim::SampleRecording(entry, sim::Signal::TwoTones, 0xC0, 4000)};
    });
    const QString hex = path(QStringLiteral("BIG.HEX"));
    ASSERT_TRUE(WriteAll(hex, QByteArray(1024 * 1024, 'b')));
    // The condition is a function because it is asked again at each tick of the timer while the
    // command is running.
    struct Case {
        const char* name;
        QStringList command;
        std::function<bool()> due;  // when Ctrl-C comes
        std::string lastLine;
    };
    // The download counts as under way once its request and more than 40 bytes in total have
    // arrived, the upload once eight packets have. Both functions refer to the simulator by
    // reference and are used only within this test.
    const std::vector<Case> cases = {
        {"download", {QStringLiteral("download"), QStringLiteral("0"), QStringLiteral("--dir"), folder.path()},
         [&] { return FileRequested(sim.received()) && sim.received().size() > 40; }, "Download cancelled."},
        {"upload", {QStringLiteral("upload"), hex},
         [&] {
             sim::UploadResult result;
             sim.withModel([&result](sim::DeviceModel& model) { result = model.recorder().uploadResult(); });
             return result.packets >= 8;
         },
         "Upload cancelled."},
    };
    for (const Case& c : cases) {
        // FileRequested looks through the whole log, so bytes left by an earlier command could
        // make the condition true too soon.
        sim.clearReceived();
        QTimer poll;
        // The timer can fire only while an event loop runs, which is inside run(). The signal
        // therefore arrives while lyrctl has it blocked; outside, its default action would end the
        // whole test program.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (c.due()) {
                // Stops before raising, so that each case sends a single signal. One more after
                // the command had restored the signal mask would end the test program.
                poll.stop();
                raise(SIGINT);  // to this thread, where lyrctl has it blocked and waits for it
            }
        });
        poll.start(1);

        const CliRun interrupted = run(c.command);

        EXPECT_EQ(interrupted.exitCode, cli::Failed) << c.name;
        EXPECT_EQ(interrupted.lastLine(), c.lastLine) << c.name;
        EXPECT_NE(interrupted.err.find("interrupted"), std::string::npos) << c.name << interrupted.err;
        sigset_t mask;
        // With no set given, the call changes nothing and just reads the current mask. SIGINT must
        // not be in it, or Ctrl-C would stay without effect after the command.
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        EXPECT_FALSE(sigismember(&mask, SIGINT)) << c.name;

        // A full list after the cancelled transfer shows that the device is ready for a new
        // command and that nothing of the old transfer is mixed into the answer.
        const CliRun listed = run({QStringLiteral("list")});
        EXPECT_EQ(listed.exitCode, cli::Success) << c.name << listed.err;
        EXPECT_EQ(listed.lines, (std::vector<std::string>{"0\t" + entry, Text(recorder::text::ListLoaded)})) << c.name;
    }
    // Hidden files are included, so a temporary file with a leading dot would be noticed too.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("BIG.HEX")});
}

// Opens a named pipe for writing in a thread of its own, so that a program that
// opens it for reading and waits for data sees its end at once; released (and the
// thread joined) on destruction even when nobody opened the pipe.
class PipeWriter {
public:
    // path_ must stay declared before thread_: members are initialised in the order of their
    // declaration, and the thread starts reading path_ at once.
    explicit PipeWriter(QString path)
        : path_(std::move(path))
        , thread_([this] {
            // Blocks until someone opens the pipe for reading, which is why it runs in its own
            // thread. Closing at once without writing makes the reader see the end of the data.
            const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        })
    {
    }
    ~PipeWriter()
    {
        // Opening for reading without blocking succeeds even with no writer and releases a thread
        // still waiting in its open. The descriptor is closed only after the join; closed earlier,
        // it could be gone before the thread reached its open, and the join would never return.
        const int reader = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        thread_.join();
        if (reader >= 0)
            ::close(reader);
    }
    // The thread's function holds a pointer to this object, so the object must stay where it was
    // created.
    PipeWriter(const PipeWriter&) = delete;
    PipeWriter& operator=(const PipeWriter&) = delete;

private:
    QString path_;
    std::thread thread_;
};

// Only a regular file is uploaded, also behind a link: a pipe would block the open
// and /dev/zero has no size to announce. Each is refused before connecting.
TEST_F(LyrctlRecorderTest, UploadOfAnythingButARegularFileIsRefusedBeforeConnecting)
{
    const QString pipe = path(QStringLiteral("PIPE.HEX"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString regular = path(QStringLiteral("DATA.HEX"));
    ASSERT_TRUE(WriteAll(regular, QByteArray(3000, 'd')));
    // The first two links lead to files that must be refused. The third leads to a regular file
    // and is used at the end, to show that being a link is no reason for refusal.
    const struct {
        const char* name;
        QString target;
    } links[] = {{"ZERO.HEX", QStringLiteral("/dev/zero")}, {"TOPIPE.HEX", pipe}, {"TOFILE.HEX", regular}};
    for (const auto& link : links)
        ASSERT_TRUE(QFile::link(link.target, path(QLatin1String(link.name))));

    for (const char* name : {"ZERO.HEX", "PIPE.HEX", "TOPIPE.HEX"}) {
        // If lyrctl did open the pipe, it would get an empty input and the checks below would
        // fail, where otherwise the test would hang. The object is made anew in each pass, and its
        // destructor also copes with a pass that leaves the pipe unopened.
        PipeWriter writer(pipe);  // a blocking open of the pipe cannot wait for ever

        const CliRun refused = run({QStringLiteral("upload"), path(QLatin1String(name))});

        EXPECT_EQ(refused.exitCode, cli::Failed) << name;
        EXPECT_NE(refused.lastLine().find("it is not a regular file"), std::string::npos) << name << refused.lastLine();
        // Two signs that no connection was tried: the simulator received nothing, and the progress
        // text does not mention connecting.
        EXPECT_TRUE(sim.received().empty()) << name;
        EXPECT_EQ(refused.err.find("Connecting"), std::string::npos) << name << refused.err;
    }

    const CliRun uploaded = run({QStringLiteral("upload"), path(QStringLiteral("TOFILE.HEX"))});
    EXPECT_EQ(uploaded.exitCode, cli::Success) << uploaded.err;
    EXPECT_EQ(uploaded.lastLine(), Text(lyr::text::TransferFinished));
}

}  // namespace
}  // namespace lyr::test

#pragma once
// What the recorder tests share: a session on the Recorder page against the
// simulator with a recording store of the test's choosing, a folder for downloads,
// and the bytes a download should produce, worked out from the recordings' source
// samples rather than through the program's decoder.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <array>
#include <cstdint>
#include <vector>

#include "display/ScanPicture.h"
#include "recorder/RecordingDownload.h"
#include "recorder/RecordingFlags.h"
#include "sim/Recordings.h"
#include "sim/SampleEncoder.h"
#include "sim/SyntheticSignal.h"
#include "tests/support/SimFixture.h"

namespace lyr::test {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return Bytes(bytes.begin(), bytes.end());
}

inline bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every entry of a folder, hidden ones included, but for the folder's record of which
// file holds which recording: a download leaves nothing else.
inline QStringList FilesIn(const QString& folder)
{
    QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    files.removeOne(QStringLiteral(".lyr71-recordings.json"));
    return files;
}

inline Bytes ConcatenatedBlocks(const sim::Recording& recording)
{
    Bytes bytes;
    for (uint32_t index = 0; index < recording.blockCount(); ++index) {
        const sim::Block block = recording.block(index);
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    return bytes;
}

// The decoded samples of the first `blocks` blocks of a signal recording: the
// source pairs themselves, as many per block as the device's encoder put in it.
inline Bytes ExpectedSamples(sim::Signal signal, recorder::RecordingFlags flags, uint32_t blocks, bool swap)
{
    constexpr size_t kPairsOffered = recorder::kBlockBytes * 8 / 12 + 1;
    const int e = flags.rateExponent();
    const int sampleBytes = flags.bytesPerSample();
    Bytes out;
    auto put = [&](int32_t sample) {
        const uint32_t value = sampleBytes == 3 ? static_cast<uint32_t>(sample) << 6 : static_cast<uint32_t>(sample);
        for (int i = 0; i < sampleBytes; ++i)
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    std::vector<sim::SamplePair> pairs(kPairsOffered);
    std::array<uint8_t, recorder::kBlockBytes> scratch{};
    uint64_t start = 0;
    for (uint32_t block = 0; block < blocks; ++block) {
        for (size_t i = 0; i < pairs.size(); ++i)
            pairs[i] = sim::SignalSample(signal, e, start + i);
        const size_t used = sim::EncodeBlock(pairs, flags, scratch);
        for (size_t i = 0; i < used; ++i) {
            put(swap ? pairs[i].a : pairs[i].b);
            put(swap ? pairs[i].b : pairs[i].a);
        }
        start += used;
    }
    return out;
}

// A session on the Recorder page, connected to a simulator whose store holds what
// the test puts there, and a folder to download into.
class RecorderSimFixture : public SimFixture {
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        session->setPage(Page::Recorder);
    }

    void useRecordings(std::vector<sim::Recording> recordings)
    {
        stored = recordings;
        sim.withModel([&recordings](sim::DeviceModel& model) { model.recorder().recordings() = std::move(recordings); });
    }

    QString entry(int row) const
    {
        const std::string& text = stored.at(static_cast<size_t>(row)).entry;
        return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    }

    recorder::DownloadChoice choice(int row, bool decode = true, bool swap = false) const
    {
        return {row, entry(row), folder.path(), decode, swap};
    }

    QString fileInFolder(const QString& name) const { return folder.filePath(name); }

    std::vector<sim::Recording> stored;
    QTemporaryDir folder;
    ScanPicture picture;
};

}  // namespace lyr::test

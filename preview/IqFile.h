#pragma once
// A recording of complex I/Q samples on disk, read front to back in pieces: a
// decoded WAV file (24 or 32 bits, two channels, RIFF or RF64; left I, right Q) or a
// SigMF pair (NAME.sigmf-meta with NAME.sigmf-data; either name will do). Only the
// piece being read is held in memory.
//
// The centre frequency comes from the SigMF capture, or from the name a download
// gives a WAV file ("..._<freq>Hz.WAV").
//
// What the header, metadata or name say is checked here, where it enters: a sample
// rate outside kLowestSampleRate..kHighestSampleRate refuses the file; a centre
// frequency beyond kLargestCentre either way is left out with a note, so that the
// picture labels offsets instead of numbers too long or too close to tell apart.

#include <QFile>
#include <QString>
#include <QStringList>
#include <complex>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "preview/SampleFormat.h"

namespace lyr::preview {

inline constexpr double kLowestSampleRate = 1;      // samples a second
inline constexpr double kHighestSampleRate = 1e12;
inline constexpr double kLargestCentre = 1e12;      // Hz

class IqFile {
public:
    // Nothing, with the reason in `why`, when the file cannot be read as I/Q samples.
    static std::unique_ptr<IqFile> open(const QString& name, QString& why);

    double sampleRate() const { return sampleRate_; }
    std::optional<double> centreFrequency() const { return centre_; }
    // What was read but left out, and why.
    const QStringList& notes() const { return notes_; }
    uint64_t frames() const { return frames_; }
    uint64_t dataBytes() const { return frames_ * static_cast<uint64_t>(format_.frameBytes()); }
    const SampleFormat& format() const { return format_; }

    // The next frames, at most out.size(); 0 at the end. A read error ends the file
    // early and is kept in errorString().
    size_t read(std::span<std::complex<float>> out);
    QString errorString() const { return error_; }

private:
    IqFile() = default;
    bool openWav(const QString& name, QString& why);
    bool openSigmf(const QString& metaName, const QString& dataName, QString& why);
    bool openData(const QString& name, QString& why);
    bool takeSampleRate(double rate, const QString& source, QString& why);
    void takeCentre(double frequency);

    QFile data_;
    QString dataName_;  // an open QFile of a descriptor forgets its name
    SampleFormat format_;
    double sampleRate_ = 0;
    std::optional<double> centre_;
    QStringList notes_;
    uint64_t frames_ = 0;
    uint64_t framesRead_ = 0;
    std::vector<uint8_t> bytes_;
    QString error_;
};

// The centre frequency in a download's file name ("File1_327680Spls_7100000Hz.WAV"
// gives 7100000), if it has one.
std::optional<double> FrequencyFromName(const QString& fileName);

}  // namespace lyr::preview

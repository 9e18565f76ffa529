// lyrctl as the built program, run as a script or a service runs it: with no display,
// no Qt platform chosen and no XDG_RUNTIME_DIR it draws a preview with its labels (its
// QGuiApplication runs offscreen) and says nothing on stderr; on a machine without any
// font it still writes the picture.
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "recorder/WavHeader.h"

namespace lyr::test {
namespace {

constexpr QRgb kBackground = 0xFF1E1E1E;
constexpr QRgb kInk = 0xFFD8D8D8;

// A tone in 65536 frames of 32-bit I/Q at 327680 samples/s.
void WriteRecording(const QString& path)
{
    constexpr int kFrames = 65536;
    const recorder::WavHeader header = recorder::FinalWavHeader(3, uint64_t(kFrames) * 8);
    QByteArray bytes(reinterpret_cast<const char*>(header.data()), qsizetype(header.size()));
    for (int n = 0; n < kFrames; ++n) {
        const double phase = 2 * std::numbers::pi * 0.1 * n;
        for (const double value : {std::sin(phase), std::cos(phase)}) {
            const auto word = uint32_t(int32_t(std::lround(value * 1e9)));
            for (int i = 0; i < 4; ++i)
                bytes.append(char(word >> (8 * i)));
        }
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
}

// The pixels of smoothed text: greys between the background and the ink, which
// nothing else in the picture has.
int TextPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const bool grey = qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel);
            count += grey && pixel != kBackground && pixel != kInk ? 1 : 0;
        }
    }
    return count;
}

TEST(LyrctlHeadless, DrawsAPreviewWithoutADisplayOrFonts)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString recording = folder.filePath(QStringLiteral("File1_327680Spls_7100000Hz.WAV"));
    WriteRecording(recording);
    const QString noFonts = folder.filePath(QStringLiteral("fonts.conf"));
    {
        QFile config(noFonts);
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig></fontconfig>\n");
    }
    const struct {
        const char* name;
        QString fontConfig;  // empty: the machine's
        bool labels;         // drawn in a real font, and nothing on stderr
    } cases[] = {
        {"noDisplay", QString(), true},
        {"noFonts", noFonts, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"})
            environment.remove(QLatin1String(name));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.path());
        if (!c.fontConfig.isEmpty())
            environment.insert(QStringLiteral("FONTCONFIG_FILE"), c.fontConfig);
        const QString picture = folder.filePath(QLatin1String(c.name) + QStringLiteral(".png"));
        QProcess lyrctl;
        lyrctl.setProcessEnvironment(environment);
        lyrctl.start(QStringLiteral(LYRCTL_PATH), {QStringLiteral("preview"), recording, QStringLiteral("--out"), picture});
        ASSERT_TRUE(lyrctl.waitForFinished(60000));

        EXPECT_EQ(lyrctl.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(lyrctl.exitCode(), 0) << lyrctl.readAllStandardError().toStdString();
        const QImage image(picture);
        ASSERT_FALSE(image.isNull());
        if (c.labels) {
            EXPECT_GT(TextPixels(image), 500) << "labels in a real font";
            EXPECT_EQ(lyrctl.readAllStandardError(), QByteArray());
        }
    }
}

}  // namespace
}  // namespace lyr::test

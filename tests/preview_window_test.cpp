// The preview window on a screen smaller than its picture: the picture shows whole,
// scaled down, the window fully on the screen; "100 %" shows it unscaled in a scroll
// area, and a second click fits it again. PlacePreview, which decides it, on screens
// of every kind.
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "recorder/WavHeader.h"
#include "tests/support/EventWait.h"
#include "ui/FittedPicture.h"
#include "ui/PreviewDialog.h"
#include "ui/PreviewPlace.h"

namespace lyr::test {
namespace {

// Long enough for the most rows a waterfall has: a picture taller than the
// offscreen screen (800 x 600). Silence, sparse on disk.
QString WriteLongRecording(const QTemporaryDir& folder)
{
    constexpr uint64_t kDataBytes = uint64_t(8) * 1024 * 1024 * 8;
    const QString wav = folder.filePath(QStringLiteral("File1_327680Spls_7100000Hz.WAV"));
    QFile file(wav);
    const recorder::WavHeader header = recorder::FinalWavHeader(3, kDataBytes);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(header.data()), qint64(header.size()));
    EXPECT_TRUE(file.resize(qint64(header.size() + kDataBytes)));
    return wav;
}

bool ScrollsAcross(const QScrollArea& area)
{
    return area.horizontalScrollBar()->maximum() > 0 || area.verticalScrollBar()->maximum() > 0;
}

TEST(PreviewWindow, ShowsAPictureLargerThanTheScreenWholeAndAt100Percent)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QPointer<PreviewDialog> dialog = new PreviewDialog(WriteLongRecording(folder), nullptr);
    QSignalSpy built(dialog.data(), &PreviewDialog::built);
    dialog->show();
    dialog->start();
    ASSERT_TRUE(waitUntil([&] { return built.count() == 1; }, 30000));
    ASSERT_TRUE(dialog->waterfall().ok()) << dialog->waterfall().error.toStdString();
    const auto* picture = dialog->findChild<FittedPicture*>(QStringLiteral("I_Preview"));
    auto* area = dialog->findChild<QScrollArea*>(QStringLiteral("SA_Preview"));
    auto* actualSize = dialog->findChild<QPushButton*>(QStringLiteral("B_PreviewActualSize"));
    ASSERT_TRUE(picture && area && actualSize);
    const QRect available = dialog->screen()->availableGeometry();
    const QSize image = picture->image().size();
    ASSERT_GT(image.height(), available.height()) << "a picture the screen cannot hold at 100 %";
    ASSERT_GT(image.width(), available.width());

    const auto expectFitted = [&] {
        EXPECT_TRUE(available.contains(dialog->frameGeometry())) << "the window is on the screen";
        EXPECT_LT(picture->scale(), 1.0);
        EXPECT_FALSE(ScrollsAcross(*area));
        // Whole, axes and colour bar included, and as large as the area allows.
        const QRect shown = picture->shownRect().translated(picture->pos());
        EXPECT_TRUE(area->viewport()->rect().contains(shown));
        EXPECT_TRUE(shown.width() == area->viewport()->width() || shown.height() == area->viewport()->height());
        EXPECT_NEAR(double(shown.width()) / shown.height(), double(image.width()) / image.height(), 0.01);
    };
    expectFitted();

    actualSize->click();
    EXPECT_EQ(picture->scale(), 1.0);
    EXPECT_EQ(picture->size(), image);
    EXPECT_TRUE(ScrollsAcross(*area));
    EXPECT_EQ(area->verticalScrollBar()->maximum(), image.height() - area->viewport()->height())
        << "the axes below are in reach";

    actualSize->click();
    expectFitted();

    dialog->close();
    EXPECT_TRUE(waitUntil([&] { return dialog.isNull(); }));
}

TEST(PreviewWindow, PlacedWhollyOnTheAvailableAreaWithThePictureInSight)
{
    const QSize kLongPicture(1152, 922);
    const QSize kChrome(22, 110);
    const QMargins kFrame(1, 30, 1, 1);
    struct PlaceCase {
        const char* name;
        QSize picture;
        QRect current;
        QRect available;
        QSize shown;  // expected
    };
    const PlaceCase cases[] = {
        // 922 + 110 + 31 rows do not fit 776: the picture shrinks to the 635 left.
        {"longOnASmallScreen", kLongPicture, QRect(400, 300, 480, 160), QRect(0, 24, 1280, 776), QSize(793, 635)},
        {"fitsAt100Percent", QSize(600, 400), QRect(400, 300, 480, 160), QRect(0, 0, 1280, 1024), QSize(600, 400)},
        {"nearTheRightEdge", QSize(600, 400), QRect(1100, 300, 480, 160), QRect(0, 0, 1280, 1024), QSize(600, 400)},
        {"aboveTheTop", QSize(600, 400), QRect(100, -500, 480, 160), QRect(0, 24, 1280, 1000), QSize(600, 400)},
        {"secondScreen", kLongPicture, QRect(1400, 100, 480, 160), QRect(1280, 0, 1024, 768), QSize(783, 627)},
        {"narrowScreen", kLongPicture, QRect(0, 0, 480, 160), QRect(0, 0, 640, 1200), QSize(616, 493)},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PreviewPlace place = PlacePreview(c.picture, kChrome, kFrame, c.current, c.available);
        EXPECT_EQ(place.shown, c.shown);
        EXPECT_EQ(place.geometry.size(), kChrome + place.shown);
        EXPECT_TRUE(c.available.contains(place.geometry.marginsAdded(kFrame)));
    }
    // Where it fits, the window stays centred where it was.
    const PreviewPlace centred = PlacePreview(QSize(600, 400), kChrome, kFrame, QRect(300, 300, 480, 160),
                                              QRect(0, 0, 1280, 1024));
    EXPECT_EQ(centred.geometry.marginsAdded(kFrame).center(), QRect(300, 300, 480, 160).marginsAdded(kFrame).center());
}

}  // namespace
}  // namespace lyr::test

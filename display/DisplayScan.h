#pragma once
// "Scan" on the "Display Copy" page: asks the device for the scan area column by
// column, draws every column into the picture as it arrives and acknowledges the
// columns with zero bytes, which paces the device. "Cancel" ends it. Runs as an
// Operation of its own; the window mirrors columnText(), progress() and running()
// into L_Spalte, PB_Scan, the buttons and the picture's visibility, lyrctl prints them.

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <cstdint>
#include <span>

#include "display/ScanCommand.h"

#include "link/FrameItems.h"
#include "link/Outcome.h"

namespace lyr {

class Operation;
class ScanArea;
class ScanPicture;
class Session;

class DisplayScan : public QObject {
    Q_OBJECT
public:
    static constexpr int kProgressMaximum = 100;  // PB_Scan's range is 0..100

    DisplayScan(Session& session, const ScanArea& area, ScanPicture& picture, QObject* parent = nullptr);

    // Succeeds with "All data received!" once every column of the area has arrived.
    QCoro::Task<Outcome> scan();
    // Ends a running scan ("Scan cancelled.") and tells the device to stop.
    void cancel();
    // Whether scan() paints the frame colour first (the default). A live copy draws
    // each frame over the one before instead.
    void setFillsFrame(bool fills) { fillsFrame_ = fills; }

    QString columnText() const { return columnText_; }  // L_Spalte: columns received
    int progress() const { return progress_; }          // PB_Scan
    // While a scan runs "Scan" is disabled, "Cancel" shown and the picture hidden.
    bool running() const { return running_; }

signals:
    void progressChanged();
    void runningChanged(bool running);

private:
    // `operation` belongs to the awaiting caller.
    QCoro::Task<> exchange(Operation* operation, std::array<uint8_t, kScanCommandBytes> request);
    ItemReply takeFrame(std::span<const uint8_t> frame);
    void takeStatus(uint8_t status);
    void takeColumn(std::span<const uint8_t> frame);
    void acknowledgeNewColumns(Operation& op);
    void endEarly(int32_t code);
    void setRunning(bool running);
    void setColumnText(const QString& text);
    void setProgress(int columns, int width);

    Session& session_;
    const ScanArea& area_;
    ScanPicture& picture_;
    Operation* op_ = nullptr;  // the scan under way
    int expectedFrameSize_ = 0;  // of the running scan's column frames
    QString ackedColumns_;       // L_Spalte as last acknowledged; empty counts as 0
    QString columnText_ = QStringLiteral("0");
    int progress_ = 0;
    bool running_ = false;
    bool allReceived_ = false;
    bool fillsFrame_ = true;
};

}  // namespace lyr

#pragma once
// The device as every operation sees it, on the GUI thread: the link, the link
// indicator (CB_WLAN), the shared reply state (ReplyCode, TransferActive,
// ResultText), the watchdog and the other designed timers, the frame dispatcher,
// and the one way to wait for the device. Knows no widgets: the window mirrors its
// state into controls, lyrctl prints it.

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "link/FrameWindow.h"
#include "link/Link.h"
#include "link/UserPrompt.h"

namespace lyr {

// Feature handlers the dispatcher hands items to. An unset handler means the
// feature takes no part; the dispatcher then applies the item's reply code alone.
struct FrameHandlers {
    std::function<void(const uint8_t* frame, int length)> scanColumn;
    std::function<void(const uint8_t* block)> memoryBlock;   // 256 bytes from the code word
    std::function<void(uint32_t first, uint32_t second)> versions;
    std::function<void(const uint8_t* entry)> listEntry;      // 32 bytes
    std::function<void(const uint8_t* header)> fileHeader;    // 8 bytes
    std::function<void(const uint8_t* block)> dataBlock;      // 4100 bytes
};

class Session : public QObject {
    Q_OBJECT
public:
    explicit Session(UserPrompt& prompt, QObject* parent = nullptr);
    ~Session() override;

    // --- link -------------------------------------------------------------
    void setDeviceAddress(const QString& host, uint16_t port);
    QString deviceAddressText() const;  // "HOST:PORT"
    Link& link() { return link_; }
    // First, blocking attempt at start; ticks the indicator and arms Timer3 on success.
    bool firstConnection();
    // "Find WLAN Connection". Returns whether the link is up afterwards.
    bool MI_WLANClick();
    // Window closing / destroyed.
    void closeLink();
    void shutdown();

    bool wlanTicked() const { return wlanTicked_; }  // CB_WLAN
    void setWlanTicked(bool ticked);

    // --- shared state of a running operation -------------------------------
    int32_t ReplyCode = 0;
    bool TransferActive = false;
    QString ResultText;
    bool ScanActive = false;

    // The visible tab index that decides how frames are read; the window sets it
    // from its page control, lyrctl per command.
    int page() const { return page_; }
    void setPage(int page) { page_ = page; }

    // The window's shared open and save dialogs: each use sets what it needs first,
    // and the settings stay on the dialog afterwards.
    FileDialogSettings OD_App{QStringLiteral("*.QFW"),
                              QStringLiteral("Portable Software *.QFW|*.QFW|LAN Driver *.BIN|*.BIN")};
    FileDialogSettings SD_Datei{QStringLiteral("*.BMP"),
                                QStringLiteral("Bitmap *.BMP|*.BMP|Speicherplatz-Datei *.Mem|*.Mem")};

    QString versionText() const { return versionText_; }  // EWLANDevice
    void setVersionText(const QString& text);

    // --- command channel ---------------------------------------------------
    // The only way bytes reach the device. 0: written, or nothing to send; 1: failed.
    int SendCommand(const uint8_t* bytes, size_t count);
    int SendCommand(const std::vector<uint8_t>& bytes) { return SendCommand(bytes.data(), bytes.size()); }
    int SendCommand(std::initializer_list<uint8_t> bytes) { return SendCommand(std::data(bytes), bytes.size()); }

    QTimer Timer;   // reply watchdog
    QTimer Timer2;  // firmware clearing ticks
    QTimer Timer3;  // automatic "Synchronize" after connecting
    void TimerTimer();
    void restartWatchdog(int designedMs);
    void stopWatchdog() { Timer.stop(); }

    // Sleeps on the event loop while stillWaiting() holds: frames, timers and user
    // input wake it. Returns at once once the window is closing.
    template <class Predicate>
    void waitWhile(Predicate stillWaiting)
    {
        while (stillWaiting() && !closing_)
            waitForEvents();
    }
    // Lets pending events run once without waiting.
    void processPendingMessages();

    // --- operations --------------------------------------------------------
    // Device operations share the state above, so they never nest: while one runs
    // another one is refused (see OperationScope).
    bool operationRunning() const { return operationDepth_ > 0; }
    void inform(const QString& text);
    void error(const QString& text);
    bool confirm(const QString& text);
    UserPrompt& prompt() { return prompt_; }

    // The window is closing while an operation waits: end it as after a time-out.
    void abortForClose();
    bool closing() const { return closing_; }

    // --- frames ------------------------------------------------------------
    FrameHandlers handlers;
    void FrameWindowProc(const uint8_t* payload, int length);
    FrameWindow& frameWindow() { return frameWindow_; }

signals:
    void wlanChanged(bool ticked);
    void versionTextChanged(const QString& text);
    void gripMoved(int pixels);
    void operationStarted();
    void operationEnded();
    // An operation was refused because another one runs.
    void operationRefused();

private:
    friend class OperationScope;
    void waitForEvents();
    bool beginOperation(bool allowNested);
    void endOperation();
    void handleCommonWord(const uint8_t* at, int remaining, bool& frameEnds, int& consumed);
    void handleRecorderWord(const uint8_t* at, int remaining, bool& frameEnds, int& consumed);

    UserPrompt& prompt_;
    FrameWindow frameWindow_;
    Link link_;
    bool wlanTicked_ = false;
    int page_ = 0;
    QString versionText_;
    int operationDepth_ = 0;
    bool closing_ = false;
};

// Marks a device operation as running for its lifetime. Converts to false when
// another operation already runs; the caller then returns without doing anything.
class OperationScope {
public:
    explicit OperationScope(Session& session, bool allowNested = false)
        : session_(session), active_(session.beginOperation(allowNested)) {}
    ~OperationScope()
    {
        if (active_)
            session_.endOperation();
    }
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;
    explicit operator bool() const { return active_; }

private:
    Session& session_;
    bool active_;
};

}  // namespace lyr

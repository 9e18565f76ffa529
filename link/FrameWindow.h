#pragma once
// The GUI-thread object the receive thread hands frames to. Each frame is an owned
// copy of its payload, tagged with the connection it came from, in a queue guarded by
// a mutex; a posted WM_DEVICE_FRAME event only wakes the GUI thread to take one.
//
// - One frame at a time: a wait takes the queued frames itself, one by one, and
//   re-checks its condition after each (deliverNext), so it sees every status word,
//   also when several frames arrived in one segment; outside waits, one frame per
//   event. Either way frames are handled in arrival order.
// - The next wake-up is posted before a frame is handled, so delivery goes on in
//   arrival order inside a nested event loop that the handler may open.
// - The queue is bounded: when it is full the receive thread waits, stops reading
//   the socket, and TCP holds the device back.

#include <QEvent>
#include <QObject>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace lyr {

inline const QEvent::Type WM_DEVICE_FRAME = static_cast<QEvent::Type>(QEvent::User + 100);

struct ReceivedFrame {
    uint64_t connection = 0;  // DeviceClient::connection() of the link it arrived on
    std::vector<uint8_t> payload;
};

class FrameWindow : public QObject {
    Q_OBJECT
public:
    using Procedure = std::function<void(const ReceivedFrame&)>;
    // What the queue may hold before the receive thread has to wait. Small frames
    // are counted with their bookkeeping, so a flood of 4-byte frames is bounded too.
    static constexpr size_t kQueueBudgetBytes = 2 * 1024 * 1024;
    static constexpr size_t kFrameOverheadBytes = 64;

    explicit FrameWindow(QObject* parent = nullptr) : QObject(parent) {}
    void setProcedure(Procedure procedure) { procedure_ = std::move(procedure); }

    // Thread-safe: queues the frame for the thread this object lives on. Waits while
    // the queue is full; gives up (dropping the frame, returning false) once
    // `cancelled` says so.
    bool post(ReceivedFrame frame, const std::function<bool()>& cancelled);

    // Hands the oldest queued frame to the procedure; false when none is queued.
    bool deliverNext();

    size_t queuedBytes() const;
    size_t highWaterBytes() const;  // the most the queue ever held

protected:
    bool event(QEvent* event) override;

private:
    std::optional<ReceivedFrame> takeNext(bool& postWake);
    std::optional<ReceivedFrame> pop();  // mutex_ held
    static size_t cost(const ReceivedFrame& frame) { return frame.payload.size() + kFrameOverheadBytes; }

    Procedure procedure_;
    mutable std::mutex mutex_;
    std::condition_variable room_;
    std::deque<ReceivedFrame> frames_;
    size_t queuedBytes_ = 0;
    size_t highWaterBytes_ = 0;
    bool wakePending_ = false;  // a WM_DEVICE_FRAME is posted and not yet handled
};

}  // namespace lyr

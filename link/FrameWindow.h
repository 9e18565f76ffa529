#pragma once
// The GUI-thread object the receive thread hands frames to. Each frame is an owned
// copy of its payload in a queue guarded by a mutex; a posted WM_DEVICE_FRAME event
// only wakes the GUI thread to take them. No frame can be overwritten before it is
// handled, and frames are handled one at a time in arrival order, even when a handler
// opens a message box (a nested event loop) in the middle of a batch.

#include <QEvent>
#include <QObject>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace lyr {

inline const QEvent::Type WM_DEVICE_FRAME = static_cast<QEvent::Type>(QEvent::User + 100);

class FrameWindow : public QObject {
    Q_OBJECT
public:
    using Procedure = std::function<void(const std::vector<uint8_t>&)>;

    explicit FrameWindow(QObject* parent = nullptr) : QObject(parent) {}
    void setProcedure(Procedure procedure) { procedure_ = std::move(procedure); }

    // Thread-safe: queues the frame for the thread this object lives on.
    void post(std::vector<uint8_t> payload);

protected:
    bool event(QEvent* event) override;

private:
    std::optional<std::vector<uint8_t>> takeNext();

    Procedure procedure_;
    std::mutex mutex_;
    std::deque<std::vector<uint8_t>> frames_;
    bool wakePending_ = false;  // a WM_DEVICE_FRAME is posted or being handled
};

}  // namespace lyr

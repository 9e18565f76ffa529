#pragma once
// The GUI-thread object the receive thread posts frames to. Each posted event owns
// its copy of the payload, so no frame can be overwritten before it is handled.

#include <QEvent>
#include <QObject>
#include <cstdint>
#include <functional>
#include <vector>

namespace lyr {

inline const QEvent::Type WM_DEVICE_FRAME = static_cast<QEvent::Type>(QEvent::User + 100);

class DeviceFrameEvent : public QEvent {
public:
    explicit DeviceFrameEvent(std::vector<uint8_t> payload)
        : QEvent(WM_DEVICE_FRAME), payload_(std::move(payload)) {}
    const std::vector<uint8_t>& payload() const { return payload_; }

private:
    std::vector<uint8_t> payload_;
};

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
    Procedure procedure_;
};

}  // namespace lyr

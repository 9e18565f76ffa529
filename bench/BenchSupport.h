#pragma once
// What the benchmarks share: a prompt that answers nothing, and a session connected
// to an in-process simulator on loopback.

#include <QString>
#include <ctime>
#include <memory>

#include "link/Session.h"
#include "sim/DeviceSimulator.h"

namespace lyr::bench {

class SilentPrompt : public UserPrompt {
public:
    void inform(const QString&) override {}
    QCoro::Task<bool> confirm(QString) override { co_return false; }
};

// A session connected to its own simulator; null when either could not start.
struct SimulatedDevice {
    sim::DeviceSimulator simulator;
    SilentPrompt prompt;
    std::unique_ptr<Session> session;

    bool connect()
    {
        if (!simulator.start(0))
            return false;
        session = std::make_unique<Session>(prompt);
        session->setDeviceAddress(QStringLiteral("127.0.0.1"), simulator.port());
        return QCoro::waitFor(session->findConnection());
    }
};

// CPU seconds used so far by the calling thread.
inline double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

}  // namespace lyr::bench

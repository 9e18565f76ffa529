#pragma once
// What the benchmarks share: a prompt that answers nothing, and a session connected
// to an in-process simulator on loopback.

#include <QString>
#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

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

// The middle of several rounds' figures (the mean of the two middle ones of an even count).
inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// CPU seconds used so far by the calling thread.
inline double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

}  // namespace lyr::bench

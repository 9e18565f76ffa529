// lyr_soak: a long run of mixed device operations against the in-process simulator on
// 127.0.0.1, with a forced reconnect every so many operations and faults injected at
// random. It checks each outcome against the fault it was given (none: success; a
// fault that breaks the exchange: failure; a harmless one: success) and prints the
// process's resident memory and open descriptors at the start and at the end, which
// should stay flat. Exit 0 when every outcome was the expected one.
//
//   lyr_soak [--operations N] [--reconnect-every M] [--fault-percent P] [--seed S]
//            [--timing-scale F]
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>

#include "link/DetachedTask.h"
#include "display/DisplayScan.h"
#include "display/ScanArea.h"
#include "display/ScanPicture.h"
#include "link/Identification.h"
#include "link/ProgramIdentity.h"
#include "link/Session.h"
#include "link/Timing.h"
#include "link/UserPrompt.h"
#include "memory/MemoryImage.h"
#include "memory/MemoryTransfer.h"
#include "recorder/FileUpload.h"
#include "recorder/RecordingDownload.h"
#include "recorder/RecordingList.h"
#include "sim/DeviceSimulator.h"
#include "sim/Recordings.h"

namespace lyr::soak {
namespace {

// Says yes to every question (an existing download is replaced) and stays silent.
class YesPrompt : public UserPrompt {
public:
    void inform(const QString&) override {}
    QCoro::Task<bool> confirm(QString) override { co_return true; }
};

struct Options {
    int operations = 1000;
    int reconnectEvery = 50;
    int faultPercent = 20;
    unsigned seed = 1;
    double timingScale = 0.1;
};

std::optional<Options> ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--operations")
            options.operations = std::atoi(value);
        else if (name == "--reconnect-every")
            options.reconnectEvery = std::max(1, std::atoi(value));
        else if (name == "--fault-percent")
            options.faultPercent = std::atoi(value);
        else if (name == "--seed")
            options.seed = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
        else if (name == "--timing-scale")
            options.timingScale = std::atof(value);
        else
            return std::nullopt;
    }
    if (argc % 2 == 0)
        return std::nullopt;
    return options;
}

long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

long OpenDescriptors()
{
    std::error_code error;
    long count = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

template <class T>
std::optional<T> RunToEnd(QCoro::Task<T> task, int timeoutMs)
{
    std::optional<T> result;
    QEventLoop loop;
    StartDetached(std::move(task), &loop, [&result, &loop](const T& value) {
        result = value;
        loop.quit();
    });
    if (!result) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return result;
}

enum class Kind { Identify, Scan, List, Download, Upload, MemoryRead, MemoryWrite, Count };

const char* NameOf(Kind kind)
{
    static constexpr std::array names{"identify", "scan", "list", "download", "upload", "memory-read", "memory-write"};
    return names.at(static_cast<size_t>(kind));
}

// A fault for one operation, and whether the operation must fail under it.
struct Fault {
    std::string name = "none";
    bool mustFail = false;
};

class Soak {
public:
    Soak(const Options& options) : options_(options), random_(options.seed) {}

    bool start()
    {
        if (!folder_.isValid() || !sim_.start(0))
            return false;
        session_ = std::make_unique<Session>(prompt_);
        session_->setDeviceAddress(QStringLiteral("127.0.0.1"), sim_.port());
        uploadFile_ = folder_.filePath(QStringLiteral("SOAK.HEX"));
        QFile file(uploadFile_);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(40000, '\x5a')) != 40000)
            return false;
        return true;
    }

    int run()
    {
        const long rssStart = ResidentKiB();
        const long fdStart = OpenDescriptors();
        std::cout << "start: resident " << rssStart << " KiB, open descriptors " << fdStart << std::endl;
        for (int i = 0; i < options_.operations; ++i) {
            if (i > 0 && i % options_.reconnectEvery == 0)
                session_->link().setLinkEnabled(false);
            const auto kind = static_cast<Kind>(pick(static_cast<int>(Kind::Count)));
            runOne(i, kind);
            if ((i + 1) % 100 == 0)
                std::cout << (i + 1) << " operations: resident " << ResidentKiB() << " KiB, open descriptors "
                          << OpenDescriptors() << ", unexpected " << unexpected_ << std::endl;
        }
        // Measured as at the start: with no connection open.
        session_->link().setLinkEnabled(false);
        waitForClose();
        settle([&] { return OpenDescriptors() <= fdStart; });
        const long rssEnd = ResidentKiB();
        const long fdEnd = OpenDescriptors();
        std::cout << "end: resident " << rssEnd << " KiB, open descriptors " << fdEnd << std::endl;
        for (const auto& [name, tally] : tallies_)
            std::cout << name << ": " << tally[0] << " succeeded, " << tally[1] << " failed as their fault said, "
                      << tally[2] << " unexpected" << std::endl;
        std::cout << "reconnects " << reconnects_ << ", faults injected " << faults_ << ", unexpected outcomes "
                  << unexpected_ << std::endl;
        return unexpected_ == 0 && fdEnd <= fdStart ? 0 : 1;
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    void ensureConnected()
    {
        if (session_->link().connected())
            return;
        ++reconnects_;
        // The device may still be closing the last connection: try a few times.
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (RunToEnd(session_->findConnection(), 10000).value_or(false))
                return;
        }
    }

    Fault injectFault(Kind kind)
    {
        sim_.setRandomChunks(random_(), 1 + static_cast<size_t>(pick(4096)));
        if (pick(100) >= options_.faultPercent)
            return {};
        ++faults_;
        switch (pick(4)) {
        case 0: {
            // Harmless: the reply comes in pieces of any size, or the device closes right
            // after its last reply: the work was done, so success is expected.
            auto config = sim_.config();
            config.closeAfterLastReply = true;
            config.clearingMs = 10;
            sim_.setConfig(config);
            closesAfterLastReply_ = true;
            return {"close after last reply", false};
        }
        case 1:
            sim_.setSilent(true);
            return {"silent device", true};
        default: break;
        }
        if (kind == Kind::Download) {
            sim::DownloadFaults faults;
            // Within the first two blocks: the rows downloaded have at least two.
            switch (pick(3)) {
            case 0: faults.closeAtBlock = pick(2); break;
            case 1: faults.wrongSequenceAtBlock = pick(2); break;
            default: faults.headerStatus = 4; break;
            }
            sim_.withModel([&](sim::DeviceModel& model) { model.recorder().setDownloadFaults(faults); });
            return {"download fault", true};
        }
        if (kind == Kind::Upload) {
            sim::UploadFaults faults;
            faults.refuseAtCheck = pick(3);
            sim_.withModel([&](sim::DeviceModel& model) { model.recorder().setUploadFaults(faults); });
            return {"refused upload", true};
        }
        return {"pieces only", false};
    }

    // Runs the event loop until `done` holds, for a second at most.
    static void settle(const std::function<bool()>& done)
    {
        QEventLoop loop;
        QTimer poll;
        int polls = 0;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done() || ++polls > 100)
                loop.quit();
        });
        poll.start(10);
        loop.exec();
    }
    // Until the link has seen the device's close.
    void waitForClose()
    {
        settle([this] { return !session_->link().connected(); });
    }

    void clearFaults()
    {
        closesAfterLastReply_ = false;
        sim_.setSilent(false);
        auto config = sim_.config();
        config.closeAfterLastReply = false;
        sim_.setConfig(config);
        sim_.withModel([](sim::DeviceModel& model) {
            model.recorder().setDownloadFaults({});
            model.recorder().setUploadFaults({});
        });
        // A silent device leaves its connection open: the next operation starts afresh.
        session_->link().setLinkEnabled(false);
    }

    std::optional<Outcome> perform(Kind kind)
    {
        constexpr int kTimeoutMs = 60000;
        switch (kind) {
        case Kind::Identify: {
            session_->setPage(Page::Update);
            Identification identification(*session_);
            return RunToEnd(identification.identify(), kTimeoutMs);
        }
        case Kind::Scan: {
            session_->setPage(Page::Display);
            ScanArea area;
            area.applyArea(ScanArea::Preset::FullWvga, {0, 0, 80, 480});
            DisplayScan scan(*session_, area, picture_);
            return RunToEnd(scan.scan(), kTimeoutMs);
        }
        case Kind::List: {
            session_->setPage(Page::Recorder);
            recorder::RecordingList list(*session_);
            return RunToEnd(list.load(), kTimeoutMs);
        }
        case Kind::Download: {
            session_->setPage(Page::Recorder);
            recorder::RecordingList list(*session_);
            const auto listed = RunToEnd(list.load(), kTimeoutMs);
            if (!listed || !listed->success() || list.entries().isEmpty())
                return listed;
            // A device that closes after its last reply closed after the list's end:
            // the download needs the next connection.
            if (closesAfterLastReply_) {
                waitForClose();
                ensureConnected();
            }
            // Only small rows: the soak is about many exchanges, not about bulk.
            const int row = pick(static_cast<int>(std::min<qsizetype>(list.entries().size(), 4)));
            recorder::RecordingDownload download(*session_, picture_);
            recorder::DownloadChoice choice{row, list.entry(row), folder_.path(), pick(2) == 0, pick(2) == 0};
            choice.replaceExisting = true;
            return RunToEnd(download.download(choice), kTimeoutMs);
        }
        case Kind::Upload: {
            session_->setPage(Page::Recorder);
            recorder::FileUpload upload(*session_);
            return RunToEnd(upload.upload(uploadFile_), kTimeoutMs);
        }
        case Kind::MemoryRead: {
            session_->setPage(Page::Memory);
            memory::MemoryTransfer transfer(*session_, image_);
            return RunToEnd(transfer.read(), kTimeoutMs);
        }
        case Kind::MemoryWrite: {
            session_->setPage(Page::Memory);
            memory::MemoryTransfer transfer(*session_, image_);
            return RunToEnd(transfer.write(), kTimeoutMs);
        }
        case Kind::Count: break;
        }
        return std::nullopt;
    }

    void runOne(int index, Kind kind)
    {
        ensureConnected();
        const Fault fault = injectFault(kind);
        const std::optional<Outcome> outcome = perform(kind);
        auto& tally = tallies_[NameOf(kind)];
        const bool ended = outcome.has_value();
        const bool expected = ended && outcome->success() != fault.mustFail;
        if (!expected) {
            ++unexpected_;
            ++tally[2];
            std::cout << "operation " << index << " " << NameOf(kind) << " with fault '" << fault.name << "': "
                      << (ended ? (outcome->success() ? "succeeded" : "failed: " + outcome->text.toStdString())
                                : std::string("did not end"))
                      << std::endl;
        } else {
            ++tally[outcome->success() ? 0 : 1];
        }
        if (fault.name != "none")
            clearFaults();
        // The simulator keeps every byte it received for tests that look at them: the
        // soak measures the program, not that record.
        sim_.clearReceived();
    }

    Options options_;
    std::mt19937 random_;
    QTemporaryDir folder_;
    QString uploadFile_;
    sim::DeviceSimulator sim_;
    YesPrompt prompt_;
    std::unique_ptr<Session> session_;
    ScanPicture picture_;
    memory::MemoryImage image_;
    std::map<std::string, std::array<int, 3>> tallies_;
    int unexpected_ = 0;
    int faults_ = 0;
    int reconnects_ = 0;
    bool closesAfterLastReply_ = false;
};

}  // namespace
}  // namespace lyr::soak

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    lyr::SetProgramIdentity();
    const auto options = lyr::soak::ParseOptions(argc, argv);
    if (!options) {
        std::cerr << "usage: lyr_soak [--operations N] [--reconnect-every M] [--fault-percent P] [--seed S] "
                     "[--timing-scale F]\n";
        return 2;
    }
    lyr::timing::setTimingScale(options->timingScale);
    lyr::soak::Soak soak(*options);
    if (!soak.start()) {
        std::cerr << "lyr_soak: cannot start the simulator or write the upload file\n";
        return 1;
    }
    return soak.run();
}

// lyr71: the window program. `--simulate` starts the device simulator in-process on
// a free loopback port and connects to it (`--link PROFILE` emulates a WLAN link
// there); `--device HOST[:PORT]` names the device.

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "link/DeviceAddress.h"
#include "sim/DeviceSimulator.h"
#include "sim/LinkSettings.h"
#include "ui/GuardedRun.h"
#include "ui/InfoDialog.h"
#include "ui/MainWindow.h"
#include "ui/WindowApplication.h"

namespace {

QString ExceptionText(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

// Past the application object's life (an exception that left main's body) there is
// no window to show it in.
void showException(const QString& text)
{
    std::fprintf(stderr, "lyr71: %s\n", qPrintable(ExceptionText(text)));
}

// An exception that escapes an event handler is shown and the program goes on. The
// handler may be the link's: the box opens and the handler returns at once, never
// waiting for OK in a loop of its own.
class LyrApplication : public QApplication {
public:
    using QApplication::QApplication;
    // The window the boxes belong to: they go with it.
    void showExceptionsIn(QWidget* window) { window_ = window; }
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            showExceptionBox(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            showExceptionBox(QString());
        }
        return false;
    }

private:
    void showExceptionBox(const QString& text)
    {
        // Parented to the window, or deleted when closed; never one that keeps the
        // program running. The text may come from the device: it is never markup.
        auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("LYR71"), ExceptionText(text),
                                    QMessageBox::Ok, window_);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setAttribute(Qt::WA_QuitOnClose, false);
        box->setTextFormat(Qt::PlainText);
        box->open();
    }

    QPointer<QWidget> window_;
};

sigset_t StopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

// SIGTERM and SIGINT close the window as its close button does, so that the link
// ends in order and the program exits with status 0. The signals are blocked in main
// before any thread starts (threads inherit the mask), and read here from a signalfd
// on the event loop.
class CloseOnStopSignals {
public:
    explicit CloseOnStopSignals(QWidget& window)
    {
        const sigset_t stop = StopSignals();
        fd_ = signalfd(-1, &stop, SFD_NONBLOCK | SFD_CLOEXEC);
        if (fd_ < 0) {
            pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);  // the default action then
            return;
        }
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, &window, [this, &window] {
            signalfd_siginfo info{};
            while (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            }
            window.close();
        });
    }
    ~CloseOnStopSignals()
    {
        notifier_.reset();
        if (fd_ >= 0)
            ::close(fd_);
    }
    CloseOnStopSignals(const CloseOnStopSignals&) = delete;
    CloseOnStopSignals& operator=(const CloseOnStopSignals&) = delete;

private:
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

std::string JoinedProfileNames()
{
    std::string names;
    for (const std::string& name : lyr::sim::LinkProfileNames())
        names += (names.empty() ? "" : ", ") + name;
    return names;
}

int runWindow(int argc, char** argv)
{
    LyrApplication app(argc, argv);
    lyr::PrepareWindowApplication(app);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("WLAN Interface to LYR 71/72"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption device(QStringLiteral("device"),
                                    QStringLiteral("Device address (default: the saved setting, 127.0.0.1:55555)."),
                                    QStringLiteral("HOST[:PORT]"));
    const QCommandLineOption simulate(QStringLiteral("simulate"),
                                      QStringLiteral("Start the built-in device simulator on loopback and use it."));
    const QCommandLineOption link(QStringLiteral("link"),
                                  QStringLiteral("With --simulate: ") + QString::fromStdString(lyr::sim::LinkProfileHelp())
                                      + QLatin1Char('.'),
                                  QStringLiteral("PROFILE"), QStringLiteral("loopback"));
    parser.addOption(device);
    parser.addOption(simulate);
    parser.addOption(link);
    parser.process(app);

    lyr::DeviceAddress address = lyr::LoadDeviceAddress();
    if (parser.isSet(device)) {
        const auto parsed = lyr::ParseDeviceAddress(parser.value(device));
        if (!parsed) {
            std::fprintf(stderr, "lyr71: bad device address '%s' (HOST[:PORT])\n",
                         qPrintable(parser.value(device)));
            return 2;
        }
        address = *parsed;
    }
    const auto linkSettings = lyr::sim::LinkProfile(parser.value(link).toStdString());
    if (!linkSettings) {
        std::fprintf(stderr, "lyr71: unknown link profile '%s' (%s)\n", qPrintable(parser.value(link)),
                     JoinedProfileNames().c_str());
        return 2;
    }
    std::unique_ptr<lyr::sim::DeviceSimulator> simulator;
    if (parser.isSet(simulate)) {
        lyr::sim::SimConfig config;
        config.link = *linkSettings;
        simulator = std::make_unique<lyr::sim::DeviceSimulator>(config);
        if (!simulator->start(0)) {
            std::fprintf(stderr, "lyr71: the simulator could not start\n");
            return 1;
        }
        address = {QStringLiteral("127.0.0.1"), simulator->port()};
    }

    lyr::TFMain window(address);
    app.showExceptionsIn(&window);
    lyr::TDLG_Info info(&window);
    window.setInfoDialog(&info);
    const CloseOnStopSignals stopSignals(window);
    window.show();
    return app.exec();
}

}  // namespace

int main(int argc, char** argv)
{
    const sigset_t stop = StopSignals();
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    return lyr::RunGuarded([&] { return runWindow(argc, argv); }, showException);
}

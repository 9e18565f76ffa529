// lyr71: the window program. `--simulate` starts the device simulator in-process on
// a free loopback port and connects to it; `--device HOST[:PORT]` names the device.

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <cstdio>
#include <exception>
#include <memory>

#include "link/DeviceAddress.h"
#include "sim/DeviceSimulator.h"
#include "ui/GuardedRun.h"
#include "ui/InfoDialog.h"
#include "ui/MainWindow.h"
#include "ui/SkyStyle.h"

namespace {

void showException(const QString& text)
{
    // Past the application object's life (an exception that left main's body) there
    // is no window to show it in.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QMessageBox::critical(nullptr, QStringLiteral("LYR71"), text);
    else
        std::fprintf(stderr, "lyr71: %s\n", text.isEmpty() ? "unknown error" : qPrintable(text));
}

// An exception that escapes an event handler is shown and the program goes on.
class LyrApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            showException(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            showException(QString());
        }
        return false;
    }
};

int runWindow(int argc, char** argv)
{
    LyrApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("LYR71"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    lyr::applySkyStyle(app);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("WLAN Interface to LYR 71/72"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption device(QStringLiteral("device"),
                                    QStringLiteral("Device address (default: the saved setting, 127.0.0.1:55555)."),
                                    QStringLiteral("HOST[:PORT]"));
    const QCommandLineOption simulate(QStringLiteral("simulate"),
                                      QStringLiteral("Start the built-in device simulator on loopback and use it."));
    parser.addOption(device);
    parser.addOption(simulate);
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
    std::unique_ptr<lyr::sim::DeviceSimulator> simulator;
    if (parser.isSet(simulate)) {
        simulator = std::make_unique<lyr::sim::DeviceSimulator>();
        if (!simulator->start(0)) {
            std::fprintf(stderr, "lyr71: the simulator could not start\n");
            return 1;
        }
        address = {QStringLiteral("127.0.0.1"), simulator->port()};
    }

    lyr::TFMain window(address);
    lyr::TDLG_Info info(&window);
    window.setInfoDialog(&info);
    window.show();
    return app.exec();
}

}  // namespace

int main(int argc, char** argv)
{
    return lyr::RunGuarded([&] { return runWindow(argc, argv); }, showException);
}

// lyr71_window_check DIR: the window as `lyr71 --simulate` shows it — its application
// set-up, the built-in simulator on a free loopback port, the window and its info
// dialog — driven through its pages and checked on grabs of the screen saved into DIR
// (WindowCheck.h). Exit status 0 when every check passed, 1 when one failed, 2 on a
// usage error.

#include <QApplication>
#include <QString>
#include <cstdio>

#include "link/DeviceAddress.h"
#include "sim/DeviceSimulator.h"
#include "tests/window_check/WindowCheck.h"
#include "ui/InfoDialog.h"
#include "ui/MainWindow.h"
#include "ui/WindowApplication.h"

int main(int argc, char** argv)
{
    // Before the application object, which needs a display.
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: lyr71_window_check DIR   (grabs and checks of the window into DIR)\n");
        return 2;
    }
    QApplication app(argc, argv);
    lyr::PrepareWindowApplication(app);
    const QString folder = QCoreApplication::arguments().value(1);

    lyr::sim::DeviceSimulator simulator;
    if (!simulator.start(0)) {
        std::fprintf(stderr, "lyr71_window_check: the simulator could not start\n");
        return 1;
    }
    lyr::TFMain window(lyr::DeviceAddress{QStringLiteral("127.0.0.1"), simulator.port()});
    lyr::TDLG_Info info(&window);
    window.setInfoDialog(&info);
    window.show();
    lyr::StartWindowCheck(window, simulator, folder);
    return app.exec();
}

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QStringList>
#include <iostream>
#include <unistd.h>

#include "cli/Lyrctl.h"
#include "link/ProgramIdentity.h"

int main(int argc, char** argv)
{
    // A QGuiApplication for the fonts of the preview's labels, always on the offscreen
    // platform: lyrctl opens no window, and a desktop's platform exported into a shell
    // without a display (ssh, cron) would otherwise stop it before it starts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The arguments are lyrctl's alone: Qt sees only the program's name, so that it
    // takes no "-platform", "-reverse" or the like out of a command line.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    int qtArgc = 1;
    // The platform's start-up warns when XDG_RUNTIME_DIR is not set (cron, a bare ssh
    // session); lyrctl needs no such folder (its device lock finds a place without
    // it), so that line would be noise on stderr. The options set the rules afresh.
    QLoggingCategory::setFilterRules(QStringLiteral("default.warning=false"));
    QGuiApplication app(qtArgc, argv);
    QLoggingCategory::setFilterRules(QString());
    lyr::SetProgramIdentity();
    return lyr::cli::RunLyrctl(arguments, std::cout, std::cerr, isatty(STDERR_FILENO) == 1, true);
}

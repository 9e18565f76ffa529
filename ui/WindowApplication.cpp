#include "ui/WindowApplication.h"

#include <QApplication>

#include "link/ProgramIdentity.h"
#include "ui/SkyStyle.h"

namespace lyr {

void PrepareWindowApplication(QApplication& app)
{
    SetProgramIdentity();
    QApplication::setApplicationDisplayName(QStringLiteral("LYR71"));
    // Lets the desktop match the window to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.lyr71"));
    applySkyStyle(app);
}

}  // namespace lyr

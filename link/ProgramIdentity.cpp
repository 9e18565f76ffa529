/*
 * Copies the build's constants into QCoreApplication's process-wide properties, where a QSettings
 * constructed without arguments looks up its names.
 */
#include "link/ProgramIdentity.h"

#include <QCoreApplication>

#include "lyr/Version.h"

namespace lyr {

void SetProgramIdentity()
{
    QCoreApplication::setOrganizationName(QString::fromLatin1(kSettingsOrganization));
    QCoreApplication::setApplicationName(QString::fromLatin1(kSettingsApplication));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersion));
}

}  // namespace lyr

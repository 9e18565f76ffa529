#include "recorder/WrittenBy.h"

// Set by recorder/CMakeLists.txt from the CMake project; only this file sees them,
// so a new version rebuilds one file.
#ifndef LYR_PROJECT_NAME
#error "LYR_PROJECT_NAME is set by the build"
#endif
#ifndef LYR_PROJECT_VERSION
#error "LYR_PROJECT_VERSION is set by the build"
#endif

namespace lyr::recorder {

QString WrittenBy()
{
    return QStringLiteral(LYR_PROJECT_NAME " " LYR_PROJECT_VERSION);
}

}  // namespace lyr::recorder

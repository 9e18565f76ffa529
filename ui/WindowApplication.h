#pragma once
// What the window program sets on its application object before any window is built:
// the program's names and version (settings file, version text), the title "LYR71",
// the desktop entry the window belongs to, and the look. The window check builds its
// window through this too, so that it sees what lyr71 shows.

class QApplication;

namespace lyr {

void PrepareWindowApplication(QApplication& app);

}  // namespace lyr

#pragma once
// The window's two shared file dialogs, as designed: each use sets what it needs
// first (the firmware kind, a memory-slot file, a picture), and the settings stay on
// the dialog afterwards.

#include "link/UserPrompt.h"

namespace lyr {

struct SharedFileDialogs {
    FileDialogSettings OD_App{QStringLiteral("*.QFW"),
                              QStringLiteral("Portable Software *.QFW|*.QFW|LAN Driver *.BIN|*.BIN")};
    FileDialogSettings SD_Datei{QStringLiteral("*.BMP"),
                                QStringLiteral("Bitmap *.BMP|*.BMP|Speicherplatz-Datei *.Mem|*.Mem")};
};

}  // namespace lyr

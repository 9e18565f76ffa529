#pragma once
// File > "Download All New..." while the "Recorder" page is shown: every recording of
// the device's list whose file is not yet in the page's folder, with the page's
// "Decompress", "Swap L/R" and "SigMF" ticks, in a progress dialog (SyncDialog).

#include <QObject>

#include "ui/PageBinder.h"

class QAction;

namespace lyr {

class SyncMenu : public QObject, public PageBinder {
    Q_OBJECT
public:
    explicit SyncMenu(const WindowParts& parts);

    QAction* action() const { return MI_DownloadAllNew; }
    void MI_DownloadAllNewClick();

private:
    void followPage();

    WindowParts parts_;
    QAction* MI_DownloadAllNew = nullptr;  // owned by the File menu
};

}  // namespace lyr

/*
 * Adds one action to the menu that holds MI_Speichern and keeps it enabled only while TS_Recorder
 * is the current tab. A click gathers the folder and the three ticks into a SyncChoice and passes
 * it to a new SyncDialog, which does the rest.
 */
#include "ui/SyncMenu.h"

#include <QAction>
#include <QCheckBox>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>

#include "recorder/RecordingSync.h"
#include "ui/MainWindowUi.h"
#include "ui/SyncDialog.h"

namespace lyr {

namespace {

// The menu that holds File > Save.
QMenu* FileMenu(const MainWindowUi& ui)
{
    // Looks for the menu by what it contains, so its title and position do not matter.
    for (QAction* entry : ui.MM_LYR35->actions()) {
        if (QMenu* menu = entry->menu(); menu && menu->actions().contains(ui.MI_Speichern))
            return menu;
    }
    return nullptr;
}

}  // namespace

SyncMenu::SyncMenu(const WindowParts& parts) : parts_(parts)
{
    MainWindowUi& ui = parts_.ui;
    QMenu* file = FileMenu(ui);
    MI_DownloadAllNew = new QAction(QStringLiteral("Download All &New..."), file);
    MI_DownloadAllNew->setObjectName(QStringLiteral("MI_DownloadAllNew"));
    // Right after File > Save.
    const QList<QAction*> entries = file->actions();
    const qsizetype save = entries.indexOf(ui.MI_Speichern);
    // Inserting before a null action appends, which covers Save being the last entry.
    file->insertAction(save + 1 < entries.size() ? entries.at(save + 1) : nullptr, MI_DownloadAllNew);
    connect(MI_DownloadAllNew, &QAction::triggered, this, &SyncMenu::MI_DownloadAllNewClick);
    connect(ui.PC_main, &QTabWidget::currentChanged, this, &SyncMenu::followPage);
    // currentChanged reports later changes only, so the first state is set here.
    followPage();
}

void SyncMenu::followPage()
{
    MI_DownloadAllNew->setEnabled(parts_.ui.PC_main->currentWidget() == parts_.ui.TS_Recorder);
}

void SyncMenu::MI_DownloadAllNewClick()
{
    const MainWindowUi& ui = parts_.ui;
    const recorder::SyncChoice choice{recorderFolder(ui), ui.CB_Deco->isChecked(), ui.CB_Swap->isChecked(),
                                      ui.CB_Sigmf->isChecked()};
    auto* dialog = new SyncDialog(parts_.session, &parts_.window);  // owned by the window until it closes
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so start() runs with the dialog already shown.
    dialog->open();
    dialog->start(choice);
}

}  // namespace lyr

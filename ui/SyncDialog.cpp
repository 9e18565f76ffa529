/*
 * Follows one run of sync_ and lets the user cancel it. start() launches the task, and from then
 * on the signals of sync_ and of its download drive the labels and bars. position_ and missing_
 * carry the place in the run from the list and row signals to showFileProgress(), which works out
 * the overall bar from them. The end comes through the callbacks given in start(), and showEnd()
 * then turns the cancel button into the one that closes the dialog.
 */
#include "ui/SyncDialog.h"

#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "link/Session.h"
#include "ui/StartOperation.h"

namespace lyr {

namespace {

// Hands the widget back with its own type, so that creating, naming and assigning it stay one
// expression.
template <class W>
W* Named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QString StatusText(const recorder::SyncRow& row)
{
    switch (row.status) {
    case recorder::SyncStatus::Done: return QStringLiteral("done");
    case recorder::SyncStatus::Skipped: return QStringLiteral("skipped, already there");
    // Leaves the switch for the return below, the one case that uses row.text.
    case recorder::SyncStatus::Failed: break;
    }
    return QStringLiteral("failed: ") + row.text;
}

}  // namespace

SyncDialog::SyncDialog(Session& session, QWidget* parent) : QDialog(parent), session_(session), sync_(session)
{
    setObjectName(QStringLiteral("DLG_Sync"));
    setWindowTitle(QStringLiteral("Download All New"));
    buildControls();
    // Connected here, before start() can run the sync, so that its first signals are not missed.
    connect(&sync_, &recorder::RecordingSync::listLoaded, this, &SyncDialog::showListLoaded);
    connect(&sync_, &recorder::RecordingSync::rowStarted, this,
            [this](int position, int missing, int /*row*/, const QString& path) { showRowStarted(position, missing, path); });
    connect(&sync_, &recorder::RecordingSync::rowFinished, this, &SyncDialog::showRowFinished);
    connect(&sync_.download(), &recorder::RecordingDownload::progressChanged, this, &SyncDialog::showFileProgress);
}

void SyncDialog::buildControls()
{
    L_SyncRow = Named(new QLabel(QStringLiteral("Loading the list..."), this), "L_SyncRow");
    PB_SyncFile = Named(new QProgressBar(this), "PB_SyncFile");
    PB_SyncAll = Named(new QProgressBar(this), "PB_SyncAll");
    L_SyncRate = Named(new QLabel(this), "L_SyncRate");
    PB_SyncFile->setRange(0, 100);
    PB_SyncFile->setValue(0);
    PB_SyncAll->setRange(0, 100);
    PB_SyncAll->setValue(0);
    M_SyncRows = Named(new QPlainTextEdit(this), "M_SyncRows");
    M_SyncRows->setReadOnly(true);
    M_SyncRows->setMinimumSize(520, 160);
    B_SyncCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "B_SyncCancel");
    // Return must not end a running sync that was meant for something else: only a
    // click or Esc cancels. Once it has ended, "Close" takes Return (showEnd).
    B_SyncCancel->setAutoDefault(false);
    connect(B_SyncCancel, &QPushButton::clicked, this, &SyncDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(L_SyncRow);
    layout->addWidget(new QLabel(QStringLiteral("This recording:"), this));
    layout->addWidget(PB_SyncFile);
    layout->addWidget(L_SyncRate);
    layout->addWidget(new QLabel(QStringLiteral("All new recordings:"), this));
    layout->addWidget(PB_SyncAll);
    layout->addWidget(M_SyncRows, 1);
    layout->addWidget(B_SyncCancel, 0, Qt::AlignRight);
}

void SyncDialog::start(const recorder::SyncChoice& choice)
{
    // The dialog is the context, so a result that comes after it has been destroyed does not reach
    // its widgets.
    StartOperation<recorder::SyncResult>(
        this, sync_.run(choice),
        [this](const recorder::SyncResult& result) {
            showEnd(recorder::SyncSummary(result));
            session_.show(recorder::SyncOutcome(result));  // the status bar has the summary
        },
        [this](const QString& text) { showEnd(text); });
}

// While the sync runs the dialog stays: the cancel takes effect at once, and the
// dialog shows how the sync ended.
void SyncDialog::reject()
{
    if (sync_.running()) {
        // Before the cancel: it may end the sync at once, and then its end shows.
        B_SyncCancel->setEnabled(false);
        L_SyncRow->setText(QStringLiteral("Cancelling..."));
        sync_.cancel();
        return;
    }
    QDialog::reject();
}

void SyncDialog::showListLoaded(int rows, int missing)
{
    missing_ = missing;
    L_SyncRow->setText(QStringLiteral("%1 recordings on the device, %2 to fetch.").arg(rows).arg(missing));
    // With nothing to fetch, showFileProgress() leaves this bar alone, so it is filled here.
    if (missing == 0)
        PB_SyncAll->setValue(100);
}

void SyncDialog::showRowStarted(int position, int missing, const QString& path)
{
    position_ = position;
    missing_ = missing;
    // A disabled button means a cancel is under way; a row that still starts must not overwrite
    // "Cancelling...".
    if (B_SyncCancel->isEnabled())
        L_SyncRow->setText(QStringLiteral("Recording %1 of %2: %3").arg(position).arg(missing).arg(QFileInfo(path).fileName()));
    // Must come before showFileProgress(), which falls back on this bar's value while the download
    // is not running: a 100 left from the last recording would count towards the new one.
    PB_SyncFile->setValue(0);
    L_SyncRate->clear();
    // Restarted for each recording, so the rate and time left belong to this one alone.
    rowMeter_.start();
    showFileProgress();
}

void SyncDialog::showRowFinished(const recorder::SyncRow& row)
{
    M_SyncRows->appendPlainText(QStringLiteral("%1: %2").arg(QFileInfo(row.path).fileName(), StatusText(row)));
}

// Whole recordings fetched so far plus the share of the one under way.
void SyncDialog::showFileProgress()
{
    const recorder::RecordingDownload& download = sync_.download();
    // Multiplies before dividing, as integer division would otherwise give 0 until the end: 30 of
    // 120 units is 3000 / 120 = 25. With no total yet, or once the download has stopped, the bar
    // keeps its value.
    const int percent = download.unitsTotal() > 0 && download.running()
                            ? static_cast<int>(std::min<uint64_t>(100, download.unitsReceived() * 100 / download.unitsTotal()))
                            : PB_SyncFile->value();
    PB_SyncFile->setValue(percent);
    if (download.unitsTotal() > 0 && download.running())
        L_SyncRate->setText(rowMeter_.text(download.bytesReceived(), download.bytesTotal()));
    // Each recording counts for an equal share, whatever its size. At 25 percent of the third of
    // four this is (2 * 100 + 25) / 4 = 56; the last one at 100 gives 400 / 4 = 100. The check
    // also keeps a zero count out of the division.
    if (missing_ > 0)
        PB_SyncAll->setValue(((position_ - 1) * 100 + percent) / missing_);
}

// Reached both with a result and with an escaped exception. The button stays connected to
// reject(), which closes the dialog now that the sync no longer runs, and it is enabled again
// because a cancel had disabled it.
void SyncDialog::showEnd(const QString& summary)
{
    L_SyncRow->setText(summary);
    B_SyncCancel->setText(QStringLiteral("Close"));
    B_SyncCancel->setEnabled(true);
    B_SyncCancel->setDefault(true);
}

}  // namespace lyr

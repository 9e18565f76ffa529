/*
 * Turns a raw copy the user picks into a decoded file beside it. DecodeRawFile is a coroutine that
 * first settles whatever can stop the decode: the choice, the sidecar, the facts read from the
 * copy, the target name and the overwrite question. StartDecode then hands the work to
 * BackgroundWork, and the coroutine ends while the decode goes on. The outcome comes back through
 * a shared result, read once the work signals its end, and is shown on the session.
 */
#include "ui/DecodeRawFile.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QProgressDialog>
#include <QPushButton>
#include <memory>

#include "link/Outcome.h"
#include "link/Session.h"
#include "recorder/RawDecode.h"
#include "recorder/RecorderTexts.h"
#include "recorder/RecordingOutput.h"
#include "ui/BackgroundWork.h"
#include "ui/PageBinder.h"

namespace lyr {

namespace {

Outcome Failure(const QString& text)
{
    return Outcome::failed(text, 0, Outcome::Show::Error);
}

QString NoSidecarText(const QString& rawCopy)
{
    // One arg() call fills both places at once, so a path that itself contains "%2" stays as it
    // is; chained calls would replace it.
    return QStringLiteral("%1 cannot be decoded here: %2 is not beside it to say how its samples are coded. "
                          "Raw copies this program downloads have one. With the header flags at hand, "
                          "\"lyrctl decode --flags N\" decodes it.")
        .arg(QDir::toNativeSeparators(rawCopy), QFileInfo(recorder::RawSidecarName(rawCopy)).fileName());
}

bool SameFile(const QString& a, const QString& b)
{
    // The canonical path resolves links and is empty for a file that does not exist, so a target
    // not yet written never counts as the same file.
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

QProgressDialog* ProgressDialogFor(const QString& rawCopy, QWidget* parent)
{
    auto* dialog = new QProgressDialog(parent);  // owned by the window until it is done
    dialog->setObjectName(QStringLiteral("DLG_DecodeRaw"));
    dialog->setWindowTitle(QStringLiteral("Decode Raw File"));
    auto* label = new QLabel(dialog);
    // A file name with markup characters in it is shown literally, not read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(QStringLiteral("Decoding %1...").arg(QFileInfo(rawCopy).fileName()));
    dialog->setLabel(label);
    // Return does not cancel the decode; a click or Esc (the dialog's own shortcut) does.
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("B_DecodeRawCancel"));
    cancel->setAutoDefault(false);
    dialog->setCancelButton(cancel);
    dialog->setRange(0, 100);
    // Reaching 100 must neither hide nor reset the dialog: the finished handler closes it, once
    // the result is known.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    // Not modal: the window goes on working, and a modal dialog's setValue would run
    // the event loop from inside itself.
    dialog->setWindowModality(Qt::NonModal);
    dialog->setMinimumDuration(0);
    dialog->setValue(0);
    return dialog;
}

void StartDecode(Session& session, QWidget* parent, const QString& rawCopy, const recorder::RawCopyFacts& facts,
                 const QString& target, bool swap)
{
    QProgressDialog* dialog = ProgressDialogFor(rawCopy, parent);
    auto* work = new BackgroundWork(dialog);
    // Written by the work and read by the finished handler; both lambdas hold a share, so it
    // outlives this function and whichever of them goes first.
    auto result = std::make_shared<recorder::RawDecodeResult>();
    QObject::connect(work, &BackgroundWork::progressed, dialog, &QProgressDialog::setValue);
    QObject::connect(dialog, &QProgressDialog::canceled, work, &BackgroundWork::cancel);
    Session* shown = &session;
    // ok is tested before cancelled, so a decode that succeeded is reported as such even if Cancel
    // was clicked. The session is held by plain pointer and must outlive the dialog.
    QObject::connect(work, &BackgroundWork::finished, dialog, [dialog, result, target, shown] {
        dialog->hide();
        dialog->deleteLater();
        if (result->ok)
            shown->show(Outcome::succeeded(
                QStringLiteral("Raw file decoded into %1").arg(QDir::toNativeSeparators(target)), 0));
        else if (result->cancelled)
            shown->show(Outcome::failed(QStringLiteral("Decoding cancelled."), 0));
        else
            shown->show(Failure(result->error));
    });
    // Started after the connections, so no signal is missed. The arguments are captured by copy
    // because the caller's locals are gone while the decode runs.
    work->start([rawCopy, facts, target, swap, result](const BackgroundWork::Progress& progress) {
        *result = recorder::DecodeRawCopy(rawCopy, facts, target, swap, progress);
    });
}

}  // namespace

QString DecodedNameOf(const QString& rawCopy, uint8_t headerFlags)
{
    // Only the last extension is replaced: "A.B.HEX" with flags that give ".WAV" becomes "A.B.WAV"
    // in the same folder.
    const QFileInfo raw(rawCopy);
    const recorder::OutputForm form = recorder::OutputFormOf(recorder::RecordingFlags{headerFlags}, true, false);
    return raw.dir().filePath(raw.completeBaseName() + recorder::OutputExtension(form));
}

QCoro::Task<> DecodeRawFile(WindowParts parts, bool swap)
{
    Session& session = parts.session;
    // A dialog of its own: the shared ones keep what they were set to.
    const FileDialogSettings rawCopies{QStringLiteral("*.HEX"), QStringLiteral("Raw copy *.HEX|*.HEX")};
    const std::optional<QString> chosen = co_await parts.prompt.chooseOpenFile(rawCopies);
    if (!chosen)
        co_return;
    const QString rawCopy = QFileInfo(*chosen).absoluteFilePath();
    if (!QFileInfo::exists(recorder::RawSidecarName(rawCopy))) {
        session.show(Failure(NoSidecarText(rawCopy)));
        co_return;
    }
    QString why;
    const auto facts = recorder::InspectRawCopy(rawCopy, std::nullopt, why);
    if (!facts) {
        session.show(Failure(why));
        co_return;
    }
    const QString target = DecodedNameOf(rawCopy, facts->headerFlags);
    // Comes before the overwrite question, which would otherwise offer to replace the very file
    // about to be read.
    if (SameFile(target, rawCopy)) {
        session.show(Failure(QStringLiteral("%1 would replace the raw copy itself.").arg(QDir::toNativeSeparators(target))));
        co_return;
    }
    if (QFileInfo::exists(target)) {
        const bool replace = co_await parts.prompt.confirm(recorder::text::Q(recorder::text::OverwriteQuestion));
        if (!replace)
            co_return;
    }
    StartDecode(session, &parts.window, rawCopy, *facts, target, swap);
}

}  // namespace lyr

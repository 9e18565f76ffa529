#include "ui/DialogPrompt.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <utility>

#include "ui/DialogEnd.h"

namespace lyr {

namespace {

// Set on a dialog closed before it was shown: it never opens.
constexpr char kClosedProperty[] = "lyrClosedBeforeShown";

// Qt separates several patterns with blanks where the designed form uses ';'.
QString toQtPatterns(const QString& patterns)
{
    QStringList parts = patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& part : parts)
        part = part.trimmed();
    return parts.join(QLatin1Char(' '));
}

// The extension of a filter entry Qt hands back, e.g. "Bitmap *.BMP (*.BMP)" → "BMP".
QString suffixOfQtFilter(const QString& filter)
{
    static const QRegularExpression firstPattern(QStringLiteral("\\(([^ )]*)"));
    const QRegularExpressionMatch match = firstPattern.match(filter);
    return match.hasMatch() ? toDefaultSuffix(match.captured(1)) : QString();
}

}  // namespace

QString toQtFileFilter(const QString& designedFilter)
{
    const QStringList parts = designedFilter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        entries << parts[i] + QStringLiteral(" (") + toQtPatterns(parts[i + 1]) + QLatin1Char(')');
    return entries.join(QStringLiteral(";;"));
}

QString toDefaultSuffix(const QString& designedExtension)
{
    QString suffix = designedExtension.trimmed();
    if (suffix.startsWith(QLatin1Char('*')))
        suffix.remove(0, 1);
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    if (suffix.contains(QLatin1Char('*')) || suffix.contains(QLatin1Char('?')))
        return {};
    return suffix;
}

DialogPrompt::DialogPrompt(QWidget* parent) : parent_(parent) {}

DialogPrompt::~DialogPrompt()
{
    closeAll();
}

void DialogPrompt::openLater(QDialog* dialog)
{
    dialogs_.emplace_back(dialog);
    // Opened once whatever asked has returned to the event loop; a dialog closed
    // before that never shows.
    QTimer::singleShot(0, dialog, [dialog] {
        if (!dialog->property(kClosedProperty).toBool())
            dialog->open();
    });
}

void DialogPrompt::closeAll()
{
    const auto open = std::exchange(dialogs_, {});
    for (const QPointer<QDialog>& dialog : open) {
        if (!dialog)
            continue;
        dialog->setProperty(kClosedProperty, true);
        dialog->reject();
    }
}

std::vector<QDialog*> DialogPrompt::openDialogs() const
{
    std::vector<QDialog*> open;
    for (const QPointer<QDialog>& dialog : dialogs_) {
        if (dialog && dialog->isVisible())
            open.push_back(dialog);
    }
    return open;
}

namespace {

// A message nobody reads an answer from: it deletes itself when closed.
QMessageBox* MakeMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

// A dialog whose answer is read after it has finished goes once that is done (a
// dialog that deleted itself on closing would be gone before its answer is read).
auto DeleteLater(const QPointer<QDialog>& dialog)
{
    return qScopeGuard([dialog] {
        if (dialog)
            dialog->deleteLater();
    });
}

}  // namespace

void DialogPrompt::inform(const QString& text)
{
    openLater(MakeMessage(parent_, QMessageBox::Information, QStringLiteral("Information"), text));
}

void DialogPrompt::error(const QString& text)
{
    openLater(MakeMessage(parent_, QMessageBox::Critical, QStringLiteral("Error"), text));
}

QCoro::Task<bool> DialogPrompt::confirm(QString text)
{
    const bool yes = co_await ask(QMessageBox::Question, QStringLiteral("Confirm"), std::move(text));
    co_return yes;
}

QCoro::Task<bool> DialogPrompt::confirmWarning(QString text)
{
    const bool yes = co_await ask(QMessageBox::Critical, QStringLiteral("Error"), std::move(text));
    co_return yes;
}

QCoro::Task<bool> DialogPrompt::ask(int icon, QString title, QString text)
{
    QPointer<QMessageBox> box =
        new QMessageBox(static_cast<QMessageBox::Icon>(icon), title, text, QMessageBox::Yes | QMessageBox::No, parent_);
    const auto cleanup = DeleteLater(box.data());
    box->setDefaultButton(QMessageBox::Yes);
    openLater(box);
    co_await AwaitDialogEnd(box);
    // A box closed by closeAll(), by Escape or by its window's end has no Yes clicked.
    co_return box && box->clickedButton() == box->button(QMessageBox::Yes);
}

QCoro::Task<std::optional<QString>> DialogPrompt::chooseOpenFile(FileDialogSettings settings)
{
    std::optional<QString> chosen = co_await chooseFile(std::move(settings), false);
    co_return chosen;
}

QCoro::Task<std::optional<QString>> DialogPrompt::chooseSaveFile(FileDialogSettings settings)
{
    std::optional<QString> chosen = co_await chooseFile(std::move(settings), true);
    co_return chosen;
}

QCoro::Task<std::optional<uint32_t>> DialogPrompt::chooseColor(uint32_t initialRgb)
{
    QPointer<QColorDialog> dialog = new QColorDialog(QColor::fromRgb(initialRgb), parent_);
    const auto cleanup = DeleteLater(dialog.data());
    openLater(dialog);
    const int result = co_await AwaitDialogEnd(dialog);
    if (result != QDialog::Accepted || !dialog || !dialog->selectedColor().isValid())
        co_return std::nullopt;
    co_return dialog->selectedColor().rgb() & 0xFFFFFFu;
}

QCoro::Task<std::optional<QString>> DialogPrompt::askText(QString title, QString label, QString initial)
{
    QPointer<QInputDialog> dialog = new QInputDialog(parent_);
    const auto cleanup = DeleteLater(dialog.data());
    dialog->setWindowTitle(title);
    dialog->setLabelText(label);
    dialog->setTextValue(initial);
    openLater(dialog);
    const int result = co_await AwaitDialogEnd(dialog);
    if (result != QDialog::Accepted || !dialog)
        co_return std::nullopt;
    co_return dialog->textValue();
}

QCoro::Task<std::optional<QString>> DialogPrompt::chooseFile(FileDialogSettings settings, bool forSaving)
{
    QPointer<QFileDialog> dialog = new QFileDialog(parent_, forSaving ? QStringLiteral("Save As") : QStringLiteral("Open"),
                                                   lastFolder_, toQtFileFilter(settings.filter));
    const auto cleanup = DeleteLater(dialog.data());
    dialog->setAcceptMode(forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(forSaving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setDefaultSuffix(toDefaultSuffix(settings.defaultExtension));
    // The shared save dialog replaces an existing file without asking.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, forSaving);
    // A name typed without extension takes the extension of the file type in view,
    // so "slots" saved as a memory-slot file does not end up as "slots.BMP".
    QFileDialog* shown = dialog;
    QObject::connect(shown, &QFileDialog::filterSelected, shown, [shown](const QString& filter) {
        const QString suffix = suffixOfQtFilter(filter);
        if (!suffix.isEmpty())
            shown->setDefaultSuffix(suffix);
    });
    openLater(dialog);
    const int result = co_await AwaitDialogEnd(dialog);
    if (result != QDialog::Accepted || !dialog || dialog->selectedFiles().isEmpty())
        co_return std::nullopt;
    const QString chosen = dialog->selectedFiles().constFirst();
    lastFolder_ = QFileInfo(chosen).absolutePath();
    co_return chosen;
}

}  // namespace lyr

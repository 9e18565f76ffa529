#include "ui/DialogPrompt.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QRegularExpression>

namespace lyr {

namespace {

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

bool askYesNo(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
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

void DialogPrompt::inform(const QString& text)
{
    QMessageBox::information(parent_, QStringLiteral("Information"), text, QMessageBox::Ok);
}

void DialogPrompt::error(const QString& text)
{
    QMessageBox::critical(parent_, QStringLiteral("Error"), text, QMessageBox::Ok);
}

bool DialogPrompt::confirm(const QString& text)
{
    return askYesNo(parent_, QMessageBox::Question, QStringLiteral("Confirm"), text);
}

bool DialogPrompt::confirmWarning(const QString& text)
{
    return askYesNo(parent_, QMessageBox::Critical, QStringLiteral("Error"), text);
}

std::optional<QString> DialogPrompt::chooseOpenFile(const FileDialogSettings& settings)
{
    return chooseFile(settings, false);
}

std::optional<QString> DialogPrompt::chooseSaveFile(const FileDialogSettings& settings)
{
    return chooseFile(settings, true);
}

std::optional<uint32_t> DialogPrompt::chooseColor(uint32_t initialRgb)
{
    const QColor chosen = QColorDialog::getColor(QColor::fromRgb(initialRgb), parent_);
    if (!chosen.isValid())
        return std::nullopt;
    return chosen.rgb() & 0xFFFFFFu;
}

std::optional<QString> DialogPrompt::askText(const QString& title, const QString& label, const QString& initial)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parent_, title, label, QLineEdit::Normal, initial, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<QString> DialogPrompt::chooseFile(const FileDialogSettings& settings, bool forSaving)
{
    QFileDialog dialog(parent_, forSaving ? QStringLiteral("Save As") : QStringLiteral("Open"),
                       lastFolder_, toQtFileFilter(settings.filter));
    dialog.setAcceptMode(forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(forSaving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(toDefaultSuffix(settings.defaultExtension));
    // The shared save dialog replaces an existing file without asking.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, forSaving);
    // A name typed without extension takes the extension of the file type in view,
    // so "slots" saved as a memory-slot file does not end up as "slots.BMP".
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        const QString suffix = suffixOfQtFilter(filter);
        if (!suffix.isEmpty())
            dialog.setDefaultSuffix(suffix);
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().constFirst();
    lastFolder_ = QFileInfo(chosen).absolutePath();
    return chosen;
}

}  // namespace lyr

/*
 * Runs the open and save commands for memory-slot files and decides whether the image may be sent
 * to the device. Opening loads the image first and touches the file name, the grid and the signals
 * only once that succeeded. Saving runs the other way: the grid's pending edit enters the image
 * before its bytes are written.
 */
#include "memory/MemoryFiles.h"

#include <QDir>
#include <QFileInfo>

#include "memory/MemoryGrid.h"
#include "memory/MemoryImage.h"
#include "memory/MemoryLog.h"

namespace lyr::memory {

namespace {

Outcome FileFailed(const char* what, const QString& path, const QString& error)
{
    qCInfo(lcMemory) << "cannot" << what << "memory-slot file" << path << ":" << error;
    const QString text = QStringLiteral("Cannot %1 file \"%2\". %3");
    // The three-string arg() replaces all markers in one pass, so a "%2" inside the path stays as
    // it is.
    return Outcome::failed(text.arg(QLatin1String(what), QDir::toNativeSeparators(path), error), 0,
                           Outcome::Show::Error);
}

}  // namespace

MemoryFiles::MemoryFiles(MemoryImage& image, MemoryGrid& grid, QObject* parent)
    : QObject(parent)
    , image_(image)
    , grid_(grid)
{
}

Outcome MemoryFiles::openFile(const QString& path)
{
    const FileResult result = image_.loadFile(path);
    if (!result.ok())
        return FileFailed("open", path, result.error);
    qCInfo(lcMemory) << "memory-slot file" << path << "opened";
    const QString name = QFileInfo(path).fileName();
    // Kept for writeRefusal(), which must name the file the image was filled from; saveFile()
    // leaves it alone because saving does not change that source.
    openedName_ = name;
    emit fileNameChanged(name);
    // Text typed but not yet stored is overwritten here, so a later StoreEditedCell() cannot carry
    // it into the new image.
    grid_.showAllSlots();
    emit opened();
    return Outcome::succeeded(name, 0, Outcome::Show::Nothing);
}

Outcome MemoryFiles::saveFile(const QString& path)
{
    // A menu command leaves the focus in the grid: the cell being edited counts.
    grid_.StoreEditedCell();
    const FileResult result = image_.saveFile(path);
    if (!result.ok())
        return FileFailed("save", path, result.error);
    qCInfo(lcMemory) << "memory-slot file" << path << "saved";
    const QString name = QFileInfo(path).fileName();
    emit fileNameChanged(name);
    return Outcome::succeeded(name, 0, Outcome::Show::Nothing);
}

std::optional<Outcome> MemoryFiles::writeRefusal() const
{
    // A file of 1000 bytes holds 3 whole slots (1000 / 256), so the write is refused.
    if (image_.holdsAllSlots())
        return std::nullopt;
    const QString text = QStringLiteral("\"%1\" holds %2 bytes, %3 whole slots; writing to the LYR74 needs all %4 "
                                        "slots (%5 bytes). Nothing was sent.")
                             .arg(openedName_)
                             .arg(image_.sourceBytes())
                             .arg(image_.wholeSlots())
                             .arg(kSlotCount)
                             .arg(kImageBytes);
    return Outcome::failed(text, 0, Outcome::Show::Error);
}

}  // namespace lyr::memory

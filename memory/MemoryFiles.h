#pragma once
// File > "&Open" and File > "&Save" on the memory branch: memory-slot files ("*.Mem"),
// the raw memory image with nothing added, opened from and saved to the file the
// window's dialog chose. A file that cannot be read or written is reported with the
// system's text and changes nothing.

#include <QObject>
#include <QString>

#include <optional>

#include "link/Outcome.h"

namespace lyr::memory {

class MemoryGrid;
class MemoryImage;

class MemoryFiles : public QObject {
    Q_OBJECT
public:
    MemoryFiles(MemoryImage& image, MemoryGrid& grid, QObject* parent = nullptr);

    // The file replaces the image and rows 1..63 show it; on failure image, grid and
    // file name stay as they were.
    Outcome openFile(const QString& path);
    // The cell being edited is stored first, so the file holds what the grid shows;
    // then the whole image goes to the file, replacing it.
    Outcome saveFile(const QString& path);

    // "Speichern im LYR74" sends all 63 slots. After a file shorter than that was
    // opened, the slots it does not hold would go out as zero records and wipe the
    // device's: such a write is refused, with the file's size named. Nothing when the
    // image holds every slot (a long enough file, or a device read since).
    std::optional<Outcome> writeRefusal() const;

signals:
    void fileNameChanged(const QString& name);  // LB_Speicher's one item, without folder
    void opened();

private:
    MemoryImage& image_;
    MemoryGrid& grid_;
    QString openedName_;  // the last file opened, without folder
};

}  // namespace lyr::memory

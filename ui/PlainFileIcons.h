#pragma once
// Icons and type names for the folder and file lists by kind alone. The platform's
// provider looks up each file's MIME type, reading the file, whenever the watched
// folder changes; a download growing its file there makes that happen over and over,
// and it cost the window more than the download itself.

#include <QAbstractFileIconProvider>
#include <QFileInfo>

namespace lyr {

class PlainFileIcons : public QAbstractFileIconProvider {
public:
    using QAbstractFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override { return icon(info.isDir() ? Folder : File); }
    QString type(const QFileInfo& info) const override
    {
        return info.isDir() ? QStringLiteral("Folder") : QStringLiteral("File");
    }

    // One for the program's life: the lists' background threads may still ask it while
    // a model is being destroyed. It holds no state.
    static PlainFileIcons* shared()
    {
        static PlainFileIcons icons;
        return &icons;
    }
};

}  // namespace lyr

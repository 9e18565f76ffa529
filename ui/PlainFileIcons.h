#pragma once
// Icons and type names for the folder and file lists by kind alone. The platform's
// provider looks up each file's MIME type, reading the file, whenever the watched
// folder changes; a download growing its file there makes that happen over and over,
// and it cost the window more than the download itself.

#include <QAbstractFileIconProvider>
#include <QFileInfo>
#include <QIcon>

namespace lyr {

class PlainFileIcons : public QAbstractFileIconProvider {
public:
    // The two icons are made here, on the GUI thread: the lists ask for icons from
    // their background threads, where the icon theme's loader must not be used.
    PlainFileIcons() : folder_(icon(Folder)), file_(icon(File)) {}

    using QAbstractFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override { return info.isDir() ? folder_ : file_; }
    QString type(const QFileInfo& info) const override
    {
        return info.isDir() ? QStringLiteral("Folder") : QStringLiteral("File");
    }

    // One for the program's life, made by the first window: the lists' background
    // threads may still ask it while a model is being destroyed.
    static PlainFileIcons* shared()
    {
        static PlainFileIcons icons;
        return &icons;
    }

private:
    const QIcon folder_;
    const QIcon file_;
};

}  // namespace lyr

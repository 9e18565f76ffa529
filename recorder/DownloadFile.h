#pragma once
// The file a download writes, kept as a hidden temporary file beside its target
// until the recording is complete. The target (an existing file the user agreed to
// replace included) changes only when replaceTarget() succeeds; in every other case
// the temporary file is removed when the object goes. Appends are collected in a
// 1 MiB buffer, so a recording streams to disk block by block.

#include <QString>
#include <QTemporaryFile>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace lyr::recorder {

class DownloadFile {
public:
    static constexpr size_t kBufferBytes = size_t{1} << 20;

    // The temporary file in the target's folder; null when it cannot be made there
    // (the folder cannot be written to) or when the target is a folder, with the
    // reason in `why` when given. Nothing is changed at the target itself.
    static std::unique_ptr<DownloadFile> create(const QString& target, QString* why = nullptr);

    // The hidden temporary name's pattern for a target: ".NAME.XXXXXX.part" in the
    // target's folder, NAME cut short where the whole would exceed the file-name limit.
    static QString temporaryPattern(const QString& target);

    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;

    const QString& target() const { return target_; }
    QString temporaryName() const { return file_->fileName(); }
    uint64_t size() const { return written_ + buffered_; }  // bytes appended so far
    // Why the last failed call failed, in the system's words (e.g. "No space left on
    // device").
    QString errorString() const { return error_; }

    bool append(std::span<const uint8_t> bytes);
    // Room for up to `bytes` (at most kBufferBytes) at the end, to be filled and then
    // taken with advance(); null when making room needed a write that failed.
    uint8_t* reserve(size_t bytes);
    void advance(size_t bytes) { buffered_ += bytes; }

    // Writes over bytes appended earlier (a header's final sizes).
    bool overwrite(uint64_t at, std::span<const uint8_t> bytes);

    // Hands everything buffered to the system, so that a full disk shows here, before
    // any file takes its target's place (two files that must appear together).
    bool commit();

    // Writes what is buffered and puts the file in the target's place, with the
    // permissions of the file it replaces (rw-r--r-- for a new one). A link at the
    // target's name is replaced, never followed: the file stays in its folder.
    bool replaceTarget();

private:
    DownloadFile(QString target, std::unique_ptr<QTemporaryFile> file);
    static std::unique_ptr<QTemporaryFile> temporaryBeside(const QString& target, QString* why);
    bool flush();
    bool fail(const QString& reason);

    QString target_;
    std::unique_ptr<QTemporaryFile> file_;
    std::vector<uint8_t> buffer_;
    size_t buffered_ = 0;
    uint64_t written_ = 0;
    QString error_;
};

}  // namespace lyr::recorder

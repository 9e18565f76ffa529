/*
 * Keeps a JSON file in the folder that tells which recording each saved file holds. Read() turns
 * it into a map from file name to record and takes in only what passes its checks; a missing or
 * foreign file gives an empty map, not an error. RecordSaved() is the way in after a save: it
 * reads the map, drops the files that are gone, sets the new record and writes everything back
 * through a DownloadFile.
 */
#include "recorder/SavedRecordings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <array>
#include <utility>

#include "recorder/DownloadFile.h"
#include "recorder/JsonNumber.h"
#include "recorder/RecorderLog.h"
#include "recorder/RegularFile.h"
#include "recorder/WrittenBy.h"

namespace lyr::recorder {

namespace {

// Read() compares both values exactly, so changing either makes it ignore the records already in
// users' folders.
constexpr char kFormat[] = "LYR 71/72 recordings in this folder";
constexpr int kVersion = 1;
// Some hundred bytes a file: room for every recording a device can list, many times over.
constexpr qint64 kMostBytes = 16 * 1024 * 1024;

// These words are stored in the file and read back by FormNamed: renaming one makes the records
// that use it unreadable.
constexpr std::array<std::pair<OutputForm, const char*>, 6> kFormNames{{
    {OutputForm::Picture, "picture"},
    {OutputForm::Words, "text"},
    {OutputForm::Raw, "raw"},
    {OutputForm::Wav, "wav"},
    {OutputForm::Samples, "samples"},
    {OutputForm::Sigmf, "sigmf"},
}};

QString FormName(OutputForm form)
{
    for (const auto& [known, name] : kFormNames) {
        if (known == form)
            return QLatin1String(name);
    }
    return {};
}

std::optional<OutputForm> FormNamed(const QString& text)
{
    for (const auto& [form, name] : kFormNames) {
        if (text == QLatin1String(name))
            return form;
    }
    return std::nullopt;
}

// JSON numbers are doubles, which hold whole numbers exactly up to 2^53; RecordFrom accepts sizes
// up to that same bound.
QJsonObject RecordJson(const SavedRecord& record)
{
    return QJsonObject{
        {QStringLiteral("list_entry"), record.entry},
        {QStringLiteral("header_flags"), record.headerFlags},
        {QStringLiteral("units_total"), static_cast<double>(record.unitsTotal)},
        {QStringLiteral("form"), FormName(record.form)},
        {QStringLiteral("bytes"), static_cast<double>(record.bytes)},
    };
}

// A record as this program writes it; anything else is left out.
std::optional<SavedRecord> RecordFrom(const QJsonObject& json)
{
    const QJsonValue entry = json.value(QStringLiteral("list_entry"));
    // The upper limits make the later conversions lossless: 255 fits the flags byte, 4294967295 is
    // the largest 32-bit count.
    const auto flags = WholeNumber(json.value(QStringLiteral("header_flags")), 255);
    const auto units = WholeNumber(json.value(QStringLiteral("units_total")), 4294967295.0);
    const auto form = FormNamed(json.value(QStringLiteral("form")).toString());
    const auto bytes = WholeNumber(json.value(QStringLiteral("bytes")), 9007199254740992.0);
    if (!entry.isString() || !flags || !units || !form || !bytes)
        return std::nullopt;
    return SavedRecord{entry.toString(), static_cast<uint8_t>(*flags), *units, *form, *bytes};
}

// A file name of the folder itself: nothing that could point elsewhere.
bool IsPlainName(const QString& name)
{
    // The names are joined to the folder's path later, so both kinds of slash are refused,
    // whatever the platform.
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && name != u"." && name != u"..";
}

}  // namespace

QString SavedRecordings::FileIn(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral(".lyr71-recordings.json"));
}

SavedRecordings SavedRecordings::Read(const QString& folder)
{
    SavedRecordings saved;
    QFile file(FileIn(folder));
    // No record yet is the ordinary case of a new folder and is not logged.
    if (!QFileInfo::exists(file.fileName()))
        return saved;
    QString why;
    if (!OpenRegularFile(file, why) || file.size() > kMostBytes) {
        qCInfo(lcRecorder) << "the folder's record of recordings is not read:" << why;
        return saved;
    }
    // The read is bounded too, in case the file grew after its size was checked. Text that is not
    // valid JSON becomes an empty object and fails the format check below.
    const QJsonObject json = QJsonDocument::fromJson(file.read(kMostBytes)).object();
    if (json.value(QStringLiteral("format")).toString() != QLatin1String(kFormat) ||
        json.value(QStringLiteral("version")).toInt() != kVersion) {
        qCInfo(lcRecorder) << "the folder's record of recordings is not one this program wrote";
        return saved;
    }
    const QJsonObject files = json.value(QStringLiteral("files")).toObject();
    for (auto it = files.begin(); it != files.end(); ++it) {
        // A bad record is dropped alone and the others stay; its file then counts as one without a
        // record.
        if (const auto record = RecordFrom(it.value().toObject()); record && IsPlainName(it.key()))
            saved.records_[it.key()] = *record;
    }
    return saved;
}

// The pointer leads into this object's map: use it only while the object lives and the entry is
// not removed.
const SavedRecord* SavedRecordings::find(const QString& fileName) const
{
    const auto it = records_.find(fileName);
    return it == records_.end() ? nullptr : &it->second;
}

// Otherwise the record of a deleted file would speak for a later file of the same name.
void SavedRecordings::forgetMissing(const QString& folder)
{
    const QDir dir(folder);
    std::erase_if(records_, [&dir](const auto& record) { return !QFileInfo::exists(dir.filePath(record.first)); });
}

bool SavedRecordings::write(const QString& folder, QString* why) const
{
    QJsonObject files;
    for (const auto& [name, record] : records_)
        files.insert(name, RecordJson(record));
    const QJsonObject json{
        {QStringLiteral("format"), QLatin1String(kFormat)},
        {QStringLiteral("version"), kVersion},
        {QStringLiteral("written_by"), WrittenBy()},
        {QStringLiteral("files"), files},
    };
    const QByteArray bytes = QJsonDocument(json).toJson(QJsonDocument::Indented);
    const auto file = DownloadFile::create(FileIn(folder), why);
    if (!file)
        return false;
    // The target is replaced last, after every byte is written, so a failure before that leaves
    // the earlier record in place.
    if (!file->append({reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())}) ||
        !file->replaceTarget()) {
        if (why)
            *why = file->errorString();
        return false;
    }
    return true;
}

// Call it once the file stands complete under its final name: the size is taken from disk here,
// whatever the caller put in the record, and forgetMissing looks for files by name.
bool RecordSaved(const QString& path, SavedRecord record, QString* why)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    record.bytes = static_cast<uint64_t>(info.size());
    SavedRecordings saved = SavedRecordings::Read(folder);
    saved.forgetMissing(folder);
    saved.set(info.fileName(), record);
    return saved.write(folder, why);
}

}  // namespace lyr::recorder

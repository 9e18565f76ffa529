#pragma once
// The "Recorder" page's fixed end texts and questions, as the user sees them. The
// texts shared with other pages ("No connection available!", the NACK table) are in
// link/Protocol.h.

#include <QString>
#include <string_view>

namespace lyr::recorder::text {

inline constexpr std::string_view ListLoaded = "List loaded successfully!";
inline constexpr std::string_view ListError = "Error on reading list!";

inline constexpr std::string_view FileEmpty = "File empty!";
inline constexpr std::string_view CannotWrite = "Cannot write file to disk!";
inline constexpr std::string_view NoFileToReceive = "No file to receive!";
inline constexpr std::string_view ReadError = "Error on reading file!";
inline constexpr std::string_view FileLoaded = "File loaded successfully!";
inline constexpr std::string_view PictureTransferred = "File transfered to Display Copy!";
inline constexpr std::string_view NoAnswer = "Error: LYR doesn't respond!";
inline constexpr std::string_view OverwriteQuestion = "Datei schon vorhanden, überschreiben?";  // UTF-8

inline constexpr std::string_view CompressionRate = "Compression Rate: ";

// The texts here and in link/Protocol.h are UTF-8.
inline QString Q(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace lyr::recorder::text

#pragma once

#include "error.h"
#include "logic/file_stamp.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <optional>
#include <utility>

class QFileDevice;

namespace tarn {

// The encoding that files are read with first and saved in unless their first
// line declares another.
inline const QString ENCODING = QStringLiteral("utf-8");

// The line separator of every text held in the editor.
inline const QString NEWLINE = QStringLiteral("\n");

// The line separator of the platform, used where no file says otherwise.
#ifdef Q_OS_WIN
inline const QString PLATFORM_NEWLINE = QStringLiteral("\r\n");
#else
inline const QString PLATFORM_NEWLINE = QStringLiteral("\n");
#endif

// The coding declaration of PEP 263 at the start of a text; captures the name.
extern const QRegularExpression ENCODING_COOKIE_RE;

// A file that cannot be opened, read or written.
class FileError : public Error
{
public:
    using Error::Error;
};

// File content that no candidate encoding can decode.
class DecodingError : public Error
{
public:
    using Error::Error;
};

// A file whose folder no longer exists.
class MissingFolderError : public FileError
{
public:
    using FileError::FileError;
};

// A file name longer than its disk allows.
class NameTooLongError : public FileError
{
public:
    using FileError::FileError;
};

// A file name with characters that its disk does not allow (a FAT stick and
// "what?.py").
class NameNotAllowedError : public FileError
{
public:
    using FileError::FileError;
};

// A file rewritten in place whose write failed and which could not be put
// back as it was: its original is in `backup`, and `left_on_disk` is the file
// as the failed write left it, so that it is not taken for another
// program's change.
class InPlaceWriteError : public FileError
{
public:
    InPlaceWriteError(const QString &message, QString backup, std::optional<FileStamp> left_on_disk)
        : FileError(message), backup(std::move(backup)), left_on_disk(std::move(left_on_disk))
    {
    }
    QString backup;
    std::optional<FileStamp> left_on_disk;
};

// Text with a character that the chosen encoding cannot represent.
class EncodingError : public Error
{
public:
    using Error::Error;
};

struct DecodedText
{
    // Lines end in a lone LF; a CR without LF is kept as it was.
    QString text;
    // "\r\n" or "\n": the convention the file used.
    QString newline;
};

// A whole file's bytes. Throws FileError.
QByteArray read_file_bytes(const QString &filepath);

// Reads a whole file and decodes it. Throws FileError when it cannot be read
// and DecodingError when no candidate encoding decodes it.
DecodedText read_and_decode(const QString &filepath);

// The decoding step of read_and_decode for content already read, with the
// locale encoding given. Throws DecodingError.
DecodedText decode_content(const QByteArray &content, const QString &locale_encoding);

// Writes `text` with the given line ends, in the encoding that its first line
// declares (UTF-8 otherwise), replacing the file only once every byte is on the
// storage device. A file with several hard links, a writable file in a folder
// that may not be written, and a file whose owner a new file could not keep
// are rewritten in place instead, after a copy of it has gone to the cache
// folder; a write that fails puts the original back. Answers the written
// file's stamp. Throws EncodingError (file untouched), MissingFolderError,
// NameTooLongError, NameNotAllowedError, InPlaceWriteError and FileError.
FileStamp save_and_encode(const QString &text, const QString &filepath,
                          const QString &newline = PLATFORM_NEWLINE);

// save_and_encode for the UTF-8 bytes of a document, as the editor holds it:
// a document that declares no other encoding is written from its bytes as they
// are, without a detour through a QString. Invalid UTF-8 is saved as
// save_and_encode saves QString::fromUtf8 of it.
FileStamp save_utf8_document(const QByteArray &document, const QString &filepath,
                             const QString &newline = PLATFORM_NEWLINE);

// The bytes that save_and_encode writes for `text`. Throws EncodingError.
QByteArray encode_for_saving(const QString &text, const QString &newline);

// `text` as it is saved, before encoding: split into lines at CR LF, LF and a
// lone CR (a line end at the very end starts no further line), blanks (not
// tabs) removed from the end of every line, each line followed by `newline`.
// An empty text gives a single `newline`.
QString join_lines_for_saving(const QString &text, const QString &newline);

// The encoding that a file's byte-order mark or first-line declaration names,
// or nothing. Throws FileError when the file cannot be read.
std::optional<QString> sniff_encoding(const QString &filepath);

// The same for content already read, decoding its first line with the locale
// encoding given.
std::optional<QString> sniff_encoding(const QByteArray &content, const QString &locale_encoding);

// "\r\n" or "\n", whichever ends more lines of `text`; PLATFORM_NEWLINE on a tie.
QString sniff_newline_convention(const QString &text);

// Writes `content` to an open file, flushes it and forces it onto the storage
// device. Throws FileError.
void write_and_flush(QFileDevice &file, const QByteArray &content);

} // namespace tarn

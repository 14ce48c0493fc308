#include "logic/text_file.h"

#include "i18n.h"
#include "log.h"
#include "logic/codecs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tarn {

const QRegularExpression
    ENCODING_COOKIE_RE(QStringLiteral(R"(^[ \t\f]*#[^\n]*?coding[:=][ \t]*([-\w.]+))"),
                       QRegularExpression::UseUnicodePropertiesOption);

namespace {

// Larger files would overflow the sizes of Qt's containers while decoding.
constexpr qint64 MAX_FILE_SIZE = 256 * 1024 * 1024;

// Symbolic links deeper than this are taken for a loop, as the kernel does.
constexpr int MAX_LINK_DEPTH = 40;

const QByteArray UTF8_MARK("\xEF\xBB\xBF");
const QByteArray UTF16_BE_MARK("\xFE\xFF");
const QByteArray UTF16_LE_MARK("\xFF\xFE");

std::optional<QString> declared_encoding(const QString &text)
{
    const QRegularExpressionMatch match = ENCODING_COOKIE_RE.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

QByteArray first_line(const QByteArray &content)
{
    const int line_feed = content.indexOf('\n');
    return line_feed < 0 ? content : content.left(line_feed + 1);
}

// The convention as an escaped literal in single quotes, for the log.
QString quoted_newline(const QString &newline)
{
    return '\'' + QString(newline).replace('\r', "\\r").replace('\n', "\\n") + '\'';
}

// Removes the CR of every CR LF pair, in place.
void replace_crlf_with_lf(QString &text)
{
    int write = text.indexOf('\r');
    if (write < 0)
        return;
    QChar *data = text.data();
    const int size = text.size();
    for (int read = write; read < size; ++read) {
        if (data[read] == '\r' && read + 1 < size && data[read + 1] == '\n')
            continue;
        data[write++] = data[read];
    }
    text.truncate(write);
}

// Opens `file` for reading, refusing what is not a regular file of a size
// that a text can hold.
void open_for_reading(QFile &file)
{
    const QString filepath = file.fileName();
    const QFileInfo info(filepath);
    if (info.isDir())
        throw FileError(_("Could not read %1: it is a folder.").arg(filepath));
    if (info.exists() && !info.isFile())
        throw FileError(_("Could not read %1: it is not a regular file.").arg(filepath));
    if (info.size() > MAX_FILE_SIZE)
        throw FileError(_("Could not read %1: the file is too large.").arg(filepath));
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(_("Could not read %1: %2").arg(filepath, file.errorString()));
}

QByteArray read_file(const QString &filepath)
{
    QFile file(filepath);
    open_for_reading(file);
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(_("Could not read %1: %2").arg(filepath, file.errorString()));
    return content;
}

// The file that saving `filepath` replaces: the final target of a chain of
// symbolic links (which may not exist yet), or the path itself.
QString resolve_links(const QString &filepath)
{
    QFileInfo info(filepath);
    for (int depth = 0; info.isSymLink(); ++depth) {
        if (depth == MAX_LINK_DEPTH)
            throw FileError(_("Could not save %1: %2").arg(filepath, qt_error_string(ELOOP)));
        info.setFile(info.symLinkTarget());
    }
    return info.filePath();
}

// Makes the replacement of a file in `folder` itself durable. Failures are
// left alone: the file's bytes are already on the device, and some file
// systems cannot sync a folder.
void sync_folder(const QString &folder)
{
    const int descriptor =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    ::fsync(descriptor);
    ::close(descriptor);
}

uint code_point_at(const QString &text, int index)
{
    const QChar unit = text.at(index);
    if (unit.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(unit, text.at(index + 1));
    return unit.unicode();
}

} // namespace

std::optional<QString> sniff_encoding(const QByteArray &content, const QString &locale_encoding)
{
    const QByteArray line = first_line(content);
    if (line.startsWith(UTF8_MARK))
        return QStringLiteral("utf-8-sig");
    if (line.startsWith(UTF16_BE_MARK) || line.startsWith(UTF16_LE_MARK))
        return QStringLiteral("utf-16");
    const std::optional<TextCodec> codec = find_text_codec(locale_encoding);
    if (!codec)
        return std::nullopt;
    const std::optional<QString> decoded = codec->decode(line);
    if (!decoded)
        return std::nullopt;
    return declared_encoding(*decoded);
}

std::optional<QString> sniff_encoding(const QString &filepath)
{
    QFile file(filepath);
    open_for_reading(file);
    const QByteArray line = file.readLine();
    if (file.error() != QFileDevice::NoError)
        throw FileError(_("Could not read %1: %2").arg(filepath, file.errorString()));
    return sniff_encoding(line, locale_encoding());
}

QString sniff_newline_convention(const QString &text)
{
    const auto *units = reinterpret_cast<const char16_t *>(text.utf16());
    const int size = text.size();
    int crlf_count = 0;
    for (int i = 0; i + 1 < size; ++i) {
        if (units[i] == '\r' && units[i + 1] == '\n')
            ++crlf_count;
    }
    // The non-overlapping matches of "^\n|[^\r]\n", scanned from the left:
    // each match takes the character before the LF as well.
    int lf_count = 0;
    int i = 0;
    if (size > 0 && units[0] == '\n') {
        ++lf_count;
        i = 1;
    }
    while (i + 1 < size) {
        if (units[i + 1] == '\n' && units[i] != '\r') {
            ++lf_count;
            i += 2;
        } else {
            ++i;
        }
    }
    if (crlf_count > lf_count)
        return QStringLiteral("\r\n");
    if (lf_count > crlf_count)
        return QStringLiteral("\n");
    return PLATFORM_NEWLINE;
}

DecodedText decode_content(const QByteArray &content, const QString &locale_encoding)
{
    QStringList candidates;
    const std::optional<QString> sniffed = sniff_encoding(content, locale_encoding);
    if (sniffed && find_text_codec(*sniffed)) {
        LOG_DEBUG(QStringLiteral("Detected encoding %1").arg(*sniffed));
        candidates << *sniffed;
    } else {
        candidates << ENCODING << locale_encoding;
    }
    std::optional<QString> text;
    for (const QString &candidate : qAsConst(candidates)) {
        LOG_DEBUG(QStringLiteral("Trying to decode with %1").arg(candidate));
        const std::optional<TextCodec> codec = find_text_codec(candidate);
        if (codec)
            text = codec->decode(content);
        if (text) {
            LOG_INFO(QStringLiteral("Decoded with %1").arg(candidate));
            break;
        }
    }
    if (!text)
        throw DecodingError(_("The file is not valid text in any of these encodings: %1.")
                                .arg(candidates.join(QStringLiteral(", "))));
    DecodedText result{*std::move(text), {}};
    result.newline = sniff_newline_convention(result.text);
    LOG_DEBUG(QStringLiteral("Detected newline %1").arg(quoted_newline(result.newline)));
    replace_crlf_with_lf(result.text);
    return result;
}

DecodedText read_and_decode(const QString &filepath)
{
    return decode_content(read_file(filepath), locale_encoding());
}

QString join_lines_for_saving(const QString &text, const QString &newline)
{
    if (text.isEmpty())
        return newline;
    const QChar *units = text.constData();
    const int size = text.size();
    QString result;
    result.reserve(size + size / 16 + newline.size());
    int start = 0;
    while (start < size) {
        int end = start;
        while (end < size && units[end] != '\n' && units[end] != '\r')
            ++end;
        int kept = end;
        while (kept > start && units[kept - 1] == ' ')
            --kept;
        result.append(units + start, kept - start);
        result.append(newline);
        start = end + 1;
        if (end + 1 < size && units[end] == '\r' && units[end + 1] == '\n')
            ++start;
    }
    return result;
}

QByteArray encode_for_saving(const QString &text, const QString &newline)
{
    QString encoding = declared_encoding(text).value_or(ENCODING);
    std::optional<TextCodec> codec = find_text_codec(encoding);
    if (!codec) {
        LOG_WARNING(QStringLiteral("Invalid codec in encoding cookie: %1").arg(encoding));
        encoding = ENCODING;
        codec = find_text_codec(encoding);
    }
    const QString content = join_lines_for_saving(text, newline);
    EncodedText encoded = codec->encode(content);
    if (!encoded.ok()) {
        const int line = content.leftRef(encoded.unencodable_at).count('\n') + 1;
        const QString code_point =
            QStringLiteral("%1")
                .arg(code_point_at(content, encoded.unencodable_at), 4, 16, QChar('0'))
                .toUpper();
        throw EncodingError(_("The encoding %1 cannot represent the character U+%2 on line %3.")
                                .arg(encoding, code_point, QString::number(line)));
    }
    return std::move(encoded.bytes);
}

void write_and_flush(QFileDevice &file, const QByteArray &content)
{
    if (file.write(content) != content.size() || !file.flush())
        throw FileError(_("Could not write %1: %2").arg(file.fileName(), file.errorString()));
    if (::fsync(file.handle()) != 0)
        throw FileError(_("Could not write %1: %2").arg(file.fileName(), qt_error_string(errno)));
}

void save_and_encode(const QString &text, const QString &filepath, const QString &newline)
{
    const QByteArray content = encode_for_saving(text, newline);
    const QString target = resolve_links(filepath);
    if (QFileInfo(target).isDir())
        throw FileError(_("Could not save %1: it is a folder.").arg(filepath));
    // The new content goes to a temporary file beside the target, which
    // replaces the target only once it is complete: a full disk or a removed
    // stick leaves the old file as it was. QSaveFile keeps the permissions.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(_("Could not save %1: %2").arg(filepath, file.errorString()));
    write_and_flush(file, content);
    if (!file.commit())
        throw FileError(_("Could not save %1: %2").arg(filepath, file.errorString()));
    sync_folder(QFileInfo(target).absolutePath());
}

} // namespace tarn

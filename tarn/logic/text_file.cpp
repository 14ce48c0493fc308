#include "logic/text_file.h"

#include "i18n.h"
#include "log.h"
#include "logic/codecs.h"
#include "paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringView>
#include <QtAlgorithms>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <fcntl.h>
#include <sys/stat.h>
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

// Calls `visit(index)` for every CR and LF of `units`, in order; eight units
// at a time where the processor allows, since whole files are scanned. The
// visitor may change units before the index it is given.
template <typename Visit>
void for_each_line_break(const char16_t *units, qsizetype size, Visit &&visit)
{
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i line_feeds = _mm_set1_epi16('\n');
    const __m128i carriage_returns = _mm_set1_epi16('\r');
    for (; i + 8 <= size; i += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i));
        // Two mask bits per unit.
        uint found = uint(_mm_movemask_epi8(_mm_or_si128(
            _mm_cmpeq_epi16(chunk, line_feeds), _mm_cmpeq_epi16(chunk, carriage_returns))));
        while (found) {
            const uint bit = qCountTrailingZeroBits(found);
            visit(i + bit / 2);
            found &= ~(3u << bit);
        }
    }
#endif
    for (; i < size; ++i) {
        if (units[i] == '\n' || units[i] == '\r')
            visit(i);
    }
}

// Calls `visit(index)` for every CR and LF byte of `data`, in order, sixteen
// bytes at a time where the processor allows.
template <typename Visit> void for_each_line_break(const char *data, qsizetype size, Visit &&visit)
{
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i line_feeds = _mm_set1_epi8('\n');
    const __m128i carriage_returns = _mm_set1_epi8('\r');
    for (; i + 16 <= size; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        uint found = uint(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, line_feeds),
                                                         _mm_cmpeq_epi8(chunk, carriage_returns))));
        while (found) {
            visit(i + qCountTrailingZeroBits(found));
            found &= found - 1;
        }
    }
#endif
    for (; i < size; ++i) {
        if (data[i] == '\n' || data[i] == '\r')
            visit(i);
    }
}

// Calls `visit(start, end, break_size)` for every line of `data` as saving
// splits it, at CR LF, LF and a lone CR: the line's content is [start, end) and
// its break is 2 units, 1, or 0 for a last line without one. A break at the
// very end starts no further line; an empty text is one empty line.
template <typename Unit, typename Visit>
void for_each_line(const Unit *data, qsizetype size, Visit &&visit)
{
    qsizetype line_start = 0;
    qsizetype pair_line_feed = -1;
    for_each_line_break(data, size, [&](qsizetype index) {
        if (index == pair_line_feed)
            return;
        const bool pair = data[index] == '\r' && index + 1 < size && data[index + 1] == '\n';
        if (pair)
            pair_line_feed = index + 1;
        visit(line_start, index, pair ? 2 : 1);
        line_start = index + (pair ? 2 : 1);
    });
    if (line_start < size || size == 0)
        visit(line_start, size, 0);
}

// The end of a line's content once its trailing blanks are left out.
template <typename Unit>
qsizetype end_without_blanks(const Unit *data, qsizetype start, qsizetype end)
{
    while (end > start && data[end - 1] == ' ')
        --end;
    return end;
}

// The lines of `data` as saving writes them: blanks left out at their ends and
// each followed by `newline`. Stretches that need no change are not copied:
// `add_piece(from, count)` gets every changed piece in order, and the answer is
// where the unchanged rest starts (0 for a text that needs no change).
template <typename Unit, typename Emit>
qsizetype changed_lines(const Unit *data, qsizetype size, const Unit *newline,
                        qsizetype newline_size, Emit &&add_piece)
{
    qsizetype copied = 0;
    for_each_line(data, size, [&](qsizetype start, qsizetype end, qsizetype break_size) {
        const qsizetype kept = end_without_blanks(data, start, end);
        // A newline is one or two units: compared in place, not by a call.
        const bool break_is_newline = break_size == newline_size && data[end] == newline[0] &&
                                      (newline_size == 1 || data[end + 1] == newline[1]);
        if (kept != end || !break_is_newline) {
            add_piece(data + copied, kept - copied);
            add_piece(newline, newline_size);
            copied = end + break_size;
        }
    });
    return copied;
}

const char16_t *units_of(const QString &text)
{
    return reinterpret_cast<const char16_t *>(text.utf16());
}

struct LineEndCounts
{
    int crlf_pairs = 0;
    // Matches of "^\n|[^\r]\n".
    int lone_line_feeds = 0;
};

LineEndCounts count_line_ends(const QString &text)
{
    // The regular expression's matches are counted as a scan from the left
    // finds them: each takes the character before the LF with it, so an LF
    // right after a counted LF is not counted itself.
    LineEndCounts counts;
    const char16_t *units = units_of(text);
    int last_counted = -2;
    for_each_line_break(units, text.size(), [&](int index) {
        if (units[index] != '\n')
            return;
        if (index == 0) {
            ++counts.lone_line_feeds;
            last_counted = index;
        } else if (units[index - 1] == '\r') {
            ++counts.crlf_pairs;
        } else if (last_counted != index - 1) {
            ++counts.lone_line_feeds;
            last_counted = index;
        }
    });
    return counts;
}

QString convention_of(const LineEndCounts &counts)
{
    if (counts.crlf_pairs > counts.lone_line_feeds)
        return QStringLiteral("\r\n");
    if (counts.lone_line_feeds > counts.crlf_pairs)
        return QStringLiteral("\n");
    return PLATFORM_NEWLINE;
}

std::optional<QString> declared_encoding(const QString &text)
{
    // Matching only the first line spares the regular expression engine a
    // check of the whole text.
    const int first_line_end = text.indexOf('\n');
    const QRegularExpressionMatch match = ENCODING_COOKIE_RE.match(
        QStringView(text).left(first_line_end < 0 ? text.size() : first_line_end));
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

// Removes the CR of every CR LF pair, in place, moving the runs between them.
void replace_crlf_with_lf(QString &text)
{
    const int size = text.size();
    QChar *data = text.data();
    const auto *units = reinterpret_cast<const char16_t *>(data);
    // Everything before `read` is in place, compacted to end at `write`.
    int write = 0;
    int read = 0;
    for_each_line_break(units, size, [&](int index) {
        if (units[index] != '\r' || index + 1 == size || units[index + 1] != '\n')
            return;
        if (write != read)
            memmove(data + write, data + read, (index - read) * sizeof(QChar));
        write += index - read;
        read = index + 1;
    });
    memmove(data + write, data + read, (size - read) * sizeof(QChar));
    text.truncate(write + size - read);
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
    return convention_of(count_line_ends(text));
}

DecodedText decode_content(const QByteArray &content, const QString &locale_encoding)
{
    QStringList candidates;
    const std::optional<QString> sniffed = sniff_encoding(content, locale_encoding);
    // A name from a byte-order mark may be UTF-16; one from a declaration
    // must be a source encoding.
    const bool from_mark = content.startsWith(UTF8_MARK) || content.startsWith(UTF16_BE_MARK) ||
                           content.startsWith(UTF16_LE_MARK);
    if (sniffed && (from_mark ? find_text_codec(*sniffed) : find_source_codec(*sniffed))) {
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
    const LineEndCounts line_ends = count_line_ends(result.text);
    result.newline = convention_of(line_ends);
    LOG_DEBUG(QStringLiteral("Detected newline %1").arg(quoted_newline(result.newline)));
    if (line_ends.crlf_pairs > 0)
        replace_crlf_with_lf(result.text);
    return result;
}

QByteArray read_file_bytes(const QString &filepath)
{
    return read_file(filepath);
}

DecodedText read_and_decode(const QString &filepath)
{
    return decode_content(read_file(filepath), locale_encoding());
}

QString join_lines_for_saving(const QString &text, const QString &newline)
{
    QString result;
    char16_t *output = nullptr;
    const auto add_piece = [&](const char16_t *from, qsizetype count) {
        if (!output) {
            // Every line break grows to at most one `newline`.
            result = QString(int(text.size() * qMax(1, newline.size()) + newline.size()),
                             Qt::Uninitialized);
            output = reinterpret_cast<char16_t *>(result.data());
        }
        std::copy(from, from + count, output);
        output += count;
    };
    const char16_t *units = units_of(text);
    const qsizetype unchanged_from =
        changed_lines(units, text.size(), units_of(newline), newline.size(), add_piece);
    if (!output)
        return text;
    add_piece(units + unchanged_from, text.size() - unchanged_from);
    result.truncate(int(output - units_of(result)));
    return result;
}

namespace {

// What saving needs to know of a document's bytes, found in one pass.
struct DocumentScan
{
    bool valid_utf8 = true;
    // Saving changes nothing but its line feeds: no CR, no blank before a
    // line feed, and a line feed at the end. It holds for most files.
    bool only_line_feeds_to_change = false;
};

// Scans sixteen bytes at a time where the processor allows; only blocks with
// a byte above ASCII are looked at one sequence at a time.
DocumentScan scan_document(const char *data, qsizetype size)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    DocumentScan scan;
    scan.only_line_feeds_to_change = size > 0 && data[size - 1] == '\n';
    bool blank_before = false;
    qsizetype checked = 0; // a sequence may run into the next block
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i carriage_returns = _mm_set1_epi8('\r');
    const __m128i line_feeds = _mm_set1_epi8('\n');
    const __m128i blanks = _mm_set1_epi8(' ');
    for (; i + 16 <= size; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        if (uint pending = uint(_mm_movemask_epi8(chunk))) {
            if (checked > i)
                pending &= ~0u << (checked - i);
            while (pending) {
                const qsizetype at = i + qCountTrailingZeroBits(pending);
                const int length = utf8_sequence_length(bytes + at, size - at);
                if (length == 0)
                    return {false, false};
                checked = at + length;
                pending = checked - i >= 16 ? 0 : pending & (~0u << (checked - i));
            }
        }
        if (scan.only_line_feeds_to_change) {
            const uint feeds = uint(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, line_feeds)));
            const uint blank_bits = uint(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, blanks)));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, carriage_returns)) ||
                (feeds & ((blank_bits << 1) | uint(blank_before))))
                scan.only_line_feeds_to_change = false;
            blank_before = blank_bits & 0x8000;
        }
    }
#endif
    for (; i < size; ++i) {
        if (bytes[i] >= 0x80 && i >= checked) {
            const int length = utf8_sequence_length(bytes + i, size - i);
            if (length == 0)
                return {false, false};
            checked = i + length;
        }
        if (data[i] == '\r' || (data[i] == '\n' && blank_before))
            scan.only_line_feeds_to_change = false;
        blank_before = data[i] == ' ';
    }
    return scan;
}

// Hands `data` on with every line feed replaced by `newline` (of one or two
// bytes), through a buffer of about a megabyte. Lines are short: blocks of
// sixteen bytes without a line feed are copied whole, the others byte by byte.
void write_replacing_line_feeds(const char *data, qsizetype size, const QByteArray &newline,
                                const std::function<void(const char *, qsizetype)> &write)
{
    constexpr qsizetype CAPACITY = 1 << 20;
    // Room for a block in which every byte becomes a newline.
    QByteArray buffer(int(CAPACITY + 16 * newline.size()), Qt::Uninitialized);
    char *const begin = buffer.data();
    char *out = begin;
    const char first = newline.at(0);
    const bool pair = newline.size() == 2;
    const char second = pair ? newline.at(1) : '\0';
    const auto copy_bytes = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            if (data[i] == '\n') {
                *out++ = first;
                if (pair)
                    *out++ = second;
            } else {
                *out++ = data[i];
            }
        }
    };
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i line_feeds = _mm_set1_epi8('\n');
    for (; i + 16 <= size; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, line_feeds))) {
            copy_bytes(i, i + 16);
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), chunk);
            out += 16;
        }
        if (out - begin >= CAPACITY) {
            write(begin, out - begin);
            out = begin;
        }
    }
#endif
    for (; i < size; i += 16) {
        copy_bytes(i, std::min(i + 16, size));
        if (out - begin >= CAPACITY) {
            write(begin, out - begin);
            out = begin;
        }
    }
    write(begin, out - begin);
}

// join_lines_for_saving on valid UTF-8, where CR, LF and the blank are single
// bytes that no other character's encoding contains. Stretches that need no
// change are handed to `write` as they stand.
void write_utf8_lines(const char *data, qsizetype size, const QByteArray &newline,
                      const DocumentScan &scan,
                      const std::function<void(const char *, qsizetype)> &write)
{
    if (scan.only_line_feeds_to_change) {
        if (newline == "\n")
            write(data, size);
        else
            write_replacing_line_feeds(data, size, newline, write);
        return;
    }
    const qsizetype unchanged_from =
        changed_lines(data, size, newline.constData(), newline.size(), write);
    write(data + unchanged_from, size - unchanged_from);
}

// What join_lines_for_saving and encoding as UTF-8 give, without the joined
// text in between: the usual case of saving. The text is encoded a stretch of
// whole lines at a time and each stretch joined as bytes, so that a large file
// is neither held twice in memory nor walked unit by unit. Answers false,
// having written nothing, for a text with a lone surrogate.
bool write_lines_as_utf8(const QString &text, const QString &newline,
                         const std::function<void(const char *, qsizetype)> &write)
{
    constexpr int STRETCH_UNITS = 1 << 18;
    const char16_t *units = units_of(text);
    const int size = text.size();
    if (find_lone_surrogate(units, size) >= 0)
        return false;
    const QByteArray newline_bytes = newline.toUtf8();
    int start = 0;
    do {
        // A stretch ends after a line feed, so that no line or CR LF pair is cut.
        int end = size;
        if (size - start > STRETCH_UNITS) {
            const char16_t *last = units + start + STRETCH_UNITS;
            const char16_t *feed = last;
            while (feed > units + start && feed[-1] != u'\n')
                --feed;
            if (feed == units + start) {
                feed = std::find(last, units + size, u'\n');
                feed += feed < units + size ? 1 : 0;
            }
            end = int(feed - units);
        }
        const QByteArray bytes = QStringView(units + start, end - start).toUtf8();
        write_utf8_lines(bytes.constData(), bytes.size(), newline_bytes,
                         scan_document(bytes.constData(), bytes.size()), write);
        start = end;
    } while (start < size);
    return true;
}

// The codec that the text's own declaration names, or UTF-8.
struct SavingCodec
{
    QString encoding;
    TextCodec codec;
};

SavingCodec saving_codec(const QString &text)
{
    const QString encoding = declared_encoding(text).value_or(ENCODING);
    if (std::optional<TextCodec> codec = find_source_codec(encoding))
        return {encoding, *codec};
    LOG_WARNING(QStringLiteral("Invalid codec in encoding cookie: %1").arg(encoding));
    return {ENCODING, *find_text_codec(ENCODING)};
}

QByteArray encode_with(const SavingCodec &saving, const QString &text, const QString &newline)
{
    const QString content = join_lines_for_saving(text, newline);
    EncodedText encoded = saving.codec.encode(content);
    if (!encoded.ok()) {
        const int line = content.leftRef(encoded.unencodable_at).count('\n') + 1;
        const QString code_point =
            QStringLiteral("%1")
                .arg(code_point_at(content, encoded.unencodable_at), 4, 16, QChar('0'))
                .toUpper();
        throw EncodingError(_("The encoding %1 cannot represent the character U+%2 on line %3.")
                                .arg(saving.encoding, code_point, QString::number(line)));
    }
    return std::move(encoded.bytes);
}

} // namespace

QByteArray encode_for_saving(const QString &text, const QString &newline)
{
    const SavingCodec saving = saving_codec(text);
    if (saving.codec.kind() == TextCodec::Kind::Utf8) {
        QByteArray bytes;
        bytes.reserve(text.size() + text.size() / 8 + 2);
        if (write_lines_as_utf8(text, newline, [&bytes](const char *data, qsizetype size) {
                bytes.append(data, int(size));
            }))
            return bytes;
    }
    return encode_with(saving, text, newline);
}

void write_and_flush(QFileDevice &file, const QByteArray &content)
{
    if (file.write(content) != content.size() || !file.flush())
        throw FileError(_("Could not write %1: %2").arg(file.fileName(), file.errorString()));
    if (::fsync(file.handle()) != 0)
        throw FileError(_("Could not write %1: %2").arg(file.fileName(), qt_error_string(errno)));
}

namespace {

using Sink = std::function<void(const char *, qsizetype)>;
// Hands the file's bytes to a sink, in order; may throw before handing any.
using Producer = std::function<void(const Sink &)>;

// Collects small pieces into writes of about a megabyte.
class BufferedWriter
{
public:
    explicit BufferedWriter(QFileDevice &file) : m_file(file) { m_buffer.reserve(CAPACITY); }
    ~BufferedWriter() = default;
    BufferedWriter(const BufferedWriter &) = delete;
    BufferedWriter &operator=(const BufferedWriter &) = delete;

    void write(const char *data, qsizetype size)
    {
        if (m_buffer.size() + size > CAPACITY)
            flush();
        if (size >= CAPACITY)
            write_through(data, size);
        else
            m_buffer.append(data, int(size));
    }

    // Hands on what is buffered; false once any write has failed.
    bool flush()
    {
        write_through(m_buffer.constData(), m_buffer.size());
        m_buffer.clear();
        return m_written;
    }

private:
    static constexpr qsizetype CAPACITY = 1 << 20;

    void write_through(const char *data, qsizetype size)
    {
        m_written = m_written && m_file.write(data, size) == size;
    }

    QFileDevice &m_file;
    QByteArray m_buffer;
    bool m_written = true;
};

// The error for a failed system call on `filepath`, by what went wrong.
[[noreturn]] void throw_save_error(const QString &filepath, int error_number)
{
    if (error_number == ENAMETOOLONG)
        throw NameTooLongError(
            _("Could not save %1: the name is too long for this disk.").arg(filepath));
    if (error_number == EINVAL || error_number == EILSEQ)
        throw NameNotAllowedError(
            _("Could not save %1: the name holds characters that this disk does not allow.")
                .arg(filepath));
    throw FileError(_("Could not save %1: %2").arg(filepath, qt_error_string(error_number)));
}

// Renaming a new file over `target` would split a hard link from its other
// names, and cannot happen in a folder that the user may not write although
// the file itself is writable: such a file is rewritten in place.
bool must_write_in_place(const QString &target)
{
    const QByteArray name = QFile::encodeName(target);
    struct stat info
    {
    };
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    if (info.st_nlink > 1)
        return true;
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    return ::access(folder.constData(), W_OK) != 0 && ::access(name.constData(), W_OK) == 0;
}

// Where the original of a file rewritten in place is copied first: the cache
// folder of the log, under the start of the file's name (a whole name may be
// as long as the disk allows) and a digest of its path.
QString backup_path(const QString &target)
{
    constexpr int NAME_UNITS = 60; // at most 180 bytes of UTF-8
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(QFile::encodeName(target), QCryptographicHash::Md5)
            .toHex()
            .left(8));
    QString name = QFileInfo(target).fileName();
    if (name.size() > NAME_UNITS)
        name.truncate(name.at(NAME_UNITS - 1).isHighSurrogate() ? NAME_UNITS - 1 : NAME_UNITS);
    return QDir(data_locations().log_dir).filePath(name + QLatin1Char('-') + digest + ".bak");
}

// Writes `content` over the whole of the open `file`; false on any failure.
bool overwrite(QFile &file, const QByteArray &content)
{
    return file.seek(0) && file.write(content) == content.size() && file.resize(content.size()) &&
           file.flush() && ::fsync(file.handle()) == 0;
}

// Rewrites `target` in its own storage, so that its links, owner and mode stay
// as they were. The original is copied to the cache folder first, the file is
// grown only once the disk has room for all of the new content, and a write
// that fails anyway puts the original back. A copy that a save which did not
// complete left in the cache folder is the intact original: it is kept, never
// overwritten with what is now on the disk.
std::optional<FileStamp> write_in_place(const QString &filepath, const QString &target,
                                        const QByteArray &content)
{
    const QString backup = backup_path(target);
    QFile file(target);
    if (!file.open(QIODevice::ReadWrite))
        throw FileError(_("Could not save %1: %2").arg(filepath, file.errorString()));
    const QByteArray before = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(_("Could not save %1: %2").arg(filepath, file.errorString()));
    const bool earlier_backup = QFileInfo::exists(backup);
    if (!earlier_backup) {
        QDir().mkpath(QFileInfo(backup).path());
        QFile copy(backup);
        try {
            if (!copy.open(QIODevice::WriteOnly))
                throw FileError(copy.errorString());
            write_and_flush(copy, before);
        } catch (const Error &failure) {
            copy.remove();
            throw FileError(_("Could not save %1: the original could not be copied to %2: %3")
                                .arg(filepath, backup, failure.message()));
        }
    }
    LOG_INFO(
        QStringLiteral("Saving %1 in place; its original is copied to %2").arg(target, backup));
    const auto drop_backup = [&] {
        if (!earlier_backup)
            QFile::remove(backup);
    };
    if (content.size() > before.size()) {
        const int reserved = ::posix_fallocate(file.handle(), 0, content.size());
        if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) {
            // The file's bytes are untouched; only its size may have grown.
            file.resize(before.size());
            drop_backup();
            throw FileError(_("Could not save %1: %2").arg(filepath, qt_error_string(reserved)));
        }
    }
    if (!overwrite(file, content)) {
        const QString reason = file.errorString();
        if (overwrite(file, before)) {
            drop_backup();
            throw FileError(_("Could not save %1: %2").arg(filepath, reason));
        }
        throw InPlaceWriteError(
            _("Could not save %1: %2 (the original is in %3)").arg(filepath, reason, backup),
            backup, stat_open_file(file.handle()));
    }
    std::optional<FileStamp> stamp = stat_open_file(file.handle());
    file.close();
    QFile::remove(backup);
    return stamp;
}

// A new file beside `target` under a short random name (the target's own name
// may be as long as the disk allows), renamed over the target by commit();
// removed again unless committed.
class ReplacementFile
{
public:
    ReplacementFile(const QString &filepath, const QString &target)
        : m_filepath(filepath), m_target(QFile::encodeName(target))
    {
        const QDir folder = QFileInfo(target).absoluteDir();
        for (int attempt = 0; m_descriptor < 0; ++attempt) {
            m_path = QFile::encodeName(folder.filePath(random_name()));
            // 0666 less the umask, as for any new file; an existing one's
            // mode is copied later.
            m_descriptor =
                ::open(m_path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_descriptor < 0 && (errno != EEXIST || attempt == 100))
                throw_save_error(filepath, errno);
        }
        if (!m_file.open(m_descriptor, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
            throw FileError(_("Could not save %1: %2").arg(filepath, m_file.errorString()));
    }
    ~ReplacementFile()
    {
        m_file.close();
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        if (!m_committed)
            ::unlink(m_path.constData());
    }
    ReplacementFile(const ReplacementFile &) = delete;
    ReplacementFile &operator=(const ReplacementFile &) = delete;

    QFile &file() { return m_file; }

    // Gives the new file the mode, owner and group of the one it replaces;
    // false when the owner or group cannot be kept.
    bool take_over(const struct stat &original)
    {
        struct stat created
        {
        };
        if (::fstat(m_descriptor, &created) != 0)
            return false;
        if ((created.st_uid != original.st_uid || created.st_gid != original.st_gid) &&
            ::fchown(m_descriptor, original.st_uid, original.st_gid) != 0)
            return false;
        return ::fchmod(m_descriptor, original.st_mode & 07777) == 0;
    }

    // Every byte is on the device by now: the new file takes the target's place.
    void commit()
    {
        if (::rename(m_path.constData(), m_target.constData()) != 0)
            throw_save_error(m_filepath, errno);
        m_committed = true;
    }

private:
    static QString random_name()
    {
        static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        QString name = QStringLiteral(".tarn-");
        for (int i = 0; i < 8; ++i)
            name += QLatin1Char(letters[QRandomGenerator::global()->bounded(36)]);
        return name;
    }

    QString m_filepath;
    QByteArray m_target;
    QByteArray m_path;
    int m_descriptor = -1;
    QFile m_file;
    bool m_committed = false;
};

// Writes what `produce` hands over to the file at `filepath` (a link's
// target, for a link): normally a new file beside it, renamed over it once
// every byte is on the storage device, so that a full disk or a removed stick
// leaves the old file as it was. The new file keeps the old one's mode, owner
// and group; where it cannot, and where write_in_place says so, the file is
// rewritten in place. Answers the written file's stamp, its hash that of the
// bytes written.
FileStamp store_file(const QString &filepath, const Producer &produce)
{
    const QString target = resolve_links(filepath);
    if (QFileInfo(target).isDir())
        throw FileError(_("Could not save %1: it is a folder.").arg(filepath));
    if (!QFileInfo(QFileInfo(target).absolutePath()).isDir())
        throw MissingFolderError(_("Could not save %1: the folder %2 does not exist.")
                                     .arg(filepath, QFileInfo(target).absolutePath()));
    const QByteArray target_name = QFile::encodeName(target);
    struct stat original
    {
    };
    const bool exists = ::stat(target_name.constData(), &original) == 0;
    if (exists && ::access(target_name.constData(), W_OK) != 0)
        throw_save_error(filepath, errno);
    const auto in_place = [&] {
        QByteArray content;
        produce([&content](const char *data, qsizetype size) { content.append(data, int(size)); });
        FileStamp written = write_in_place(filepath, target, content).value_or(FileStamp());
        written.hash = content_hash(content);
        return written;
    };
    if (must_write_in_place(target))
        return in_place();
    ReplacementFile replacement(filepath, target);
    if (exists && !replacement.take_over(original)) {
        LOG_INFO(QStringLiteral("A new file could not keep the owner of %1").arg(target));
        return in_place();
    }
    QFile &file = replacement.file();
    QCryptographicHash hash(STAMP_HASH);
    BufferedWriter writer(file);
    produce([&writer, &hash](const char *data, qsizetype size) {
        hash.addData(data, int(size));
        writer.write(data, size);
    });
    if (!writer.flush() || !file.flush())
        throw FileError(_("Could not save %1: %2").arg(filepath, file.errorString()));
    if (::fsync(file.handle()) != 0)
        throw_save_error(filepath, errno);
    const std::optional<FileStamp> stamp = stat_open_file(file.handle());
    replacement.commit();
    sync_folder(QFileInfo(target).absolutePath());
    FileStamp written = stamp.value_or(FileStamp());
    written.hash = hash.result();
    return written;
}

} // namespace

FileStamp save_and_encode(const QString &text, const QString &filepath, const QString &newline)
{
    const SavingCodec saving = saving_codec(text);
    if (saving.codec.kind() != TextCodec::Kind::Utf8) {
        // encoded, and any failure to encode found, before a file is touched
        const QByteArray content = encode_with(saving, text, newline);
        return store_file(filepath, [&content](const Sink &write) {
            write(content.constData(), content.size());
        });
    }
    return store_file(filepath, [&](const Sink &write) {
        if (!write_lines_as_utf8(text, newline, write))
            encode_with(saving, text, newline); // throws the error that says where
    });
}

FileStamp save_utf8_document(const QByteArray &document, const QString &filepath,
                             const QString &newline)
{
    const int first_line_end = document.indexOf('\n');
    const QString first_line = QString::fromUtf8(
        document.constData(), first_line_end < 0 ? document.size() : first_line_end);
    const DocumentScan scan = scan_document(document.constData(), document.size());
    if (saving_codec(first_line).codec.kind() != TextCodec::Kind::Utf8 || !scan.valid_utf8)
        // from the bytes and their size: the QByteArray overload stops at a NUL
        return save_and_encode(QString::fromUtf8(document.constData(), document.size()), filepath,
                               newline);
    const QByteArray newline_bytes = newline.toUtf8();
    return store_file(filepath, [&](const Sink &write) {
        write_utf8_lines(document.constData(), document.size(), newline_bytes, scan, write);
    });
}

} // namespace tarn

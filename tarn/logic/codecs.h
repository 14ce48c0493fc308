#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tarn {

// The result of encoding a text: its bytes, or where it failed.
struct EncodedText
{
    QByteArray bytes;
    // Index (in UTF-16 units) of the first character that the encoding cannot
    // represent, or -1 when the whole text was encoded.
    int unencodable_at = -1;

    bool ok() const { return unencodable_at < 0; }
};

// Whether `data` is well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF and no sequence cut off at the end.
bool is_valid_utf8(const unsigned char *data, qsizetype size);
// The length of the multi-byte UTF-8 sequence that `lead` starts, or 0 for
// any other byte.
inline int utf8_lead_length(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Whether `second` may follow `lead`: overlong forms, surrogates and code
// points above U+10FFFF are cut at their second byte, as the Unicode
// standard's decoder does.
inline bool utf8_second_byte_fits(unsigned char lead, unsigned char second)
{
    switch (lead) {
    case 0xE0:
        return second >= 0xA0 && second <= 0xBF;
    case 0xED:
        return second >= 0x80 && second <= 0x9F;
    case 0xF0:
        return second >= 0x90 && second <= 0xBF;
    case 0xF4:
        return second >= 0x80 && second <= 0x8F;
    default:
        return (second & 0xC0) == 0x80;
    }
}

// The length of the well-formed UTF-8 sequence at `data`, of which
// `available` bytes may be read (at least one), or 0 if it is not one.
inline int utf8_sequence_length(const unsigned char *data, qsizetype available)
{
    const unsigned char lead = data[0];
    if (lead < 0x80)
        return 1;
    const int length = utf8_lead_length(lead);
    if (length == 0 || available < length || !utf8_second_byte_fits(lead, data[1]))
        return 0;
    for (int k = 2; k < length; ++k) {
        if ((data[k] & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

// Index of the first surrogate without its partner, or -1.
int find_lone_surrogate(const char16_t *units, int size);

// A text encoding of the registry. Decoding and encoding are strict: a byte
// sequence that is invalid in the encoding, or a character it cannot
// represent, fails the whole operation rather than being replaced.
class TextCodec
{
public:
    enum class Kind
    {
        Utf8,
        Utf8Sig,
        Utf16,
        Utf16Le,
        Utf16Be,
        Utf32,
        Utf32Le,
        Utf32Be,
        Latin1,
        Ascii,
        Iconv,
        // Shift-JIS as Python reads it: the C library's converter, with the
        // single bytes 0x5C and 0x7E read as "\\" and "~", not as JIS X 0201's
        // yen sign and overline.
        ShiftJis
    };

    TextCodec(const char *name, Kind kind, const char *iconv_name = nullptr)
        : m_name(name), m_kind(kind), m_iconv_name(iconv_name)
    {
    }

    // The registry's own name of the encoding ("utf_8", "latin_1", "cp1252").
    QString name() const { return QString::fromLatin1(m_name); }
    Kind kind() const { return m_kind; }

    // The text that `bytes` encode, or nothing when they are not valid in
    // this encoding (including a sequence cut off at the end).
    std::optional<QString> decode(const QByteArray &bytes) const;

    EncodedText encode(const QString &text) const;

private:
    std::optional<QString> decode_with_iconv(const QByteArray &bytes) const;
    EncodedText encode_with_iconv(const QString &text) const;

    const char *m_name;
    Kind m_kind;
    const char *m_iconv_name;
};

// An encoding name reduced to the form the registry compares, as Python's
// codec lookup reduces it: letters in lower case, every run of characters
// other than letters, digits and "." turned into one "_" (none at either
// end), letters and digits outside ASCII dropped. "ISO 8859-1" and
// "iso--8859_1" both give "iso_8859_1".
QString normalize_encoding_name(const QString &name);

// The text encoding that `name` or one of its aliases names, or nothing when
// the registry knows no text encoding of that name (this includes the
// byte-to-byte codecs such as base64 or zlib).
std::optional<TextCodec> find_text_codec(const QString &name);

// find_text_codec for a coding declaration: nothing also for an encoding in
// which ASCII characters do not stand for themselves (UTF-16, UTF-32, EBCDIC),
// which a Python source file cannot declare. As in Python, the encodings that
// read 0x5C and 0x7E as JIS X 0201's yen sign and overline (Shift_JIS-2004)
// may be declared.
std::optional<TextCodec> find_source_codec(const QString &name);

// The preferred text encoding of the user's locale, as the system names it
// ("UTF-8", "ISO-8859-15"). A locale without its own character set (C,
// POSIX), one that is not installed and one whose character set the registry
// does not know count as UTF-8.
QString locale_encoding();

} // namespace tarn

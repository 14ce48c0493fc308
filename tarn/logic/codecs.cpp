/*
 * Finds a text encoding by its Python name and converts between bytes and QString strictly: input
 * that cannot be converted is refused, not replaced by substitute characters. find_text_codec
 * normalises the name and looks it up in a registry built once from the CODECS table; the
 * TextCodec it answers picks its conversion by kind. Unicode encodings, Latin-1 and ASCII are
 * converted here, the others by the C library's iconv, with UTF-16 in host byte order in between.
 * decode answers nothing on failure, while encode answers the index of the UTF-16 unit it failed
 * at. find_source_codec further narrows the choice to encodings that keep ASCII as it is.
 */
#include "logic/codecs.h"

#include <QHash>
#include <QVector>
#include <QtEndian>

#include <cerrno>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

namespace tarn {

namespace {

using Kind = TextCodec::Kind;

// One row of the table below. The registry and the codecs made from it use its strings by pointer,
// so rows must live as long as the program.
struct CodecEntry
{
    // The canonical name, lower case with underscores and without dots, as find_text_codec looks
    // it up.
    const char *name;
    Kind kind;
    // The converter's name for iconv_open. It is null for kinds converted here, and must be set
    // for Iconv and ShiftJis.
    const char *iconv_name;
    // Further names in normalised form, separated by blanks.
    const char *aliases;
};

// The encodings and aliases of Python's standard codec registry that the C
// library's converters provide; Unicode, Latin-1 and ASCII are converted here.
const CodecEntry CODECS[] = {
    {"utf_8", Kind::Utf8, nullptr, "u8 utf utf8 utf8_ucs2 utf8_ucs4 cp65001"},
    {"utf_8_sig", Kind::Utf8Sig, nullptr, ""},
    {"utf_16", Kind::Utf16, nullptr, "u16 utf16"},
    {"utf_16_le", Kind::Utf16Le, nullptr, "utf_16le unicodelittleunmarked"},
    {"utf_16_be", Kind::Utf16Be, nullptr, "utf_16be unicodebigunmarked"},
    {"utf_32", Kind::Utf32, nullptr, "u32 utf32"},
    {"utf_32_le", Kind::Utf32Le, nullptr, "utf_32le"},
    {"utf_32_be", Kind::Utf32Be, nullptr, "utf_32be"},
    {"latin_1", Kind::Latin1, nullptr,
     "8859 cp819 csisolatin1 ibm819 iso8859 iso8859_1 iso_8859_1 iso_8859_1_1987 iso_ir_100 l1 "
     "latin latin1"},
    {"ascii", Kind::Ascii, nullptr,
     "646 ansi_x3.4_1968 ansi_x3_4_1968 ansi_x3.4_1986 cp367 csascii ibm367 iso646_us "
     "iso_646.irv_1991 iso_ir_6 us us_ascii"},
    {"utf_7", Kind::Iconv, "UTF-7", "u7 utf7 unicode_1_1_utf_7"},
    {"cp1250", Kind::Iconv, "CP1250", "1250 windows_1250"},
    {"cp1251", Kind::Iconv, "CP1251", "1251 windows_1251"},
    {"cp1252", Kind::Iconv, "CP1252", "1252 windows_1252"},
    {"cp1253", Kind::Iconv, "CP1253", "1253 windows_1253"},
    {"cp1254", Kind::Iconv, "CP1254", "1254 windows_1254"},
    {"cp1255", Kind::Iconv, "CP1255", "1255 windows_1255"},
    {"cp1256", Kind::Iconv, "CP1256", "1256 windows_1256"},
    {"cp1257", Kind::Iconv, "CP1257", "1257 windows_1257"},
    {"cp1258", Kind::Iconv, "CP1258", "1258 windows_1258"},
    {"iso8859_2", Kind::Iconv, "ISO-8859-2",
     "csisolatin2 iso_8859_2 iso_8859_2_1987 iso_ir_101 l2 latin2"},
    {"iso8859_3", Kind::Iconv, "ISO-8859-3",
     "csisolatin3 iso_8859_3 iso_8859_3_1988 iso_ir_109 l3 latin3"},
    {"iso8859_4", Kind::Iconv, "ISO-8859-4",
     "csisolatin4 iso_8859_4 iso_8859_4_1988 iso_ir_110 l4 latin4"},
    {"iso8859_5", Kind::Iconv, "ISO-8859-5",
     "csisolatincyrillic cyrillic iso_8859_5 iso_8859_5_1988 iso_ir_144"},
    {"iso8859_6", Kind::Iconv, "ISO-8859-6",
     "arabic asmo_708 csisolatinarabic ecma_114 iso_8859_6 iso_8859_6_1987 iso_ir_127"},
    {"iso8859_7", Kind::Iconv, "ISO-8859-7",
     "csisolatingreek ecma_118 elot_928 greek greek8 iso_8859_7 iso_8859_7_1987 iso_ir_126"},
    {"iso8859_8", Kind::Iconv, "ISO-8859-8",
     "csisolatinhebrew hebrew iso_8859_8 iso_8859_8_1988 iso_ir_138"},
    {"iso8859_9", Kind::Iconv, "ISO-8859-9",
     "csisolatin5 iso_8859_9 iso_8859_9_1989 iso_ir_148 l5 latin5"},
    {"iso8859_10", Kind::Iconv, "ISO-8859-10",
     "csisolatin6 iso_8859_10 iso_8859_10_1992 iso_ir_157 l6 latin6"},
    {"iso8859_11", Kind::Iconv, "ISO-8859-11", "thai iso_8859_11 iso_8859_11_2001"},
    {"iso8859_13", Kind::Iconv, "ISO-8859-13", "iso_8859_13 l7 latin7"},
    {"iso8859_14", Kind::Iconv, "ISO-8859-14",
     "iso_8859_14 iso_8859_14_1998 iso_celtic iso_ir_199 l8 latin8"},
    {"iso8859_15", Kind::Iconv, "ISO-8859-15", "iso_8859_15 l9 latin9"},
    {"iso8859_16", Kind::Iconv, "ISO-8859-16",
     "iso_8859_16 iso_8859_16_2001 iso_ir_226 l10 latin10"},
    {"cp437", Kind::Iconv, "IBM437", "437 cspc8codepage437 ibm437"},
    {"cp737", Kind::Iconv, "CP737", ""},
    {"cp775", Kind::Iconv, "IBM775", "775 cspc775baltic ibm775"},
    {"cp850", Kind::Iconv, "IBM850", "850 cspc850multilingual ibm850"},
    {"cp852", Kind::Iconv, "IBM852", "852 cspcp852 ibm852"},
    {"cp855", Kind::Iconv, "IBM855", "855 csibm855 ibm855"},
    {"cp856", Kind::Iconv, "IBM856", ""},
    {"cp857", Kind::Iconv, "IBM857", "857 csibm857 ibm857"},
    {"cp858", Kind::Iconv, "IBM858", "858 csibm858 ibm858"},
    {"cp860", Kind::Iconv, "IBM860", "860 csibm860 ibm860"},
    {"cp861", Kind::Iconv, "IBM861", "861 cp_is csibm861 ibm861"},
    {"cp862", Kind::Iconv, "IBM862", "862 cspc862latinhebrew ibm862"},
    {"cp863", Kind::Iconv, "IBM863", "863 csibm863 ibm863"},
    {"cp864", Kind::Iconv, "IBM864", "864 csibm864 ibm864"},
    {"cp865", Kind::Iconv, "IBM865", "865 csibm865 ibm865"},
    {"cp866", Kind::Iconv, "IBM866", "866 csibm866 ibm866"},
    {"cp869", Kind::Iconv, "IBM869", "869 cp_gr csibm869 ibm869"},
    {"cp874", Kind::Iconv, "CP874", ""},
    {"cp1125", Kind::Iconv, "CP1125", "1125 ibm1125 cp866u ruscii"},
    {"cp037", Kind::Iconv, "IBM037",
     "037 csibm037 ebcdic_cp_ca ebcdic_cp_nl ebcdic_cp_us ebcdic_cp_wt ibm037 ibm039"},
    {"cp273", Kind::Iconv, "IBM273", "273 ibm273 csibm273"},
    {"cp424", Kind::Iconv, "IBM424", "424 csibm424 ebcdic_cp_he ibm424"},
    {"cp500", Kind::Iconv, "IBM500", "500 csibm500 ebcdic_cp_be ebcdic_cp_ch ibm500"},
    {"cp875", Kind::Iconv, "IBM875", ""},
    {"cp1026", Kind::Iconv, "IBM1026", "1026 csibm1026 ibm1026"},
    {"cp1140", Kind::Iconv, "IBM1140", "1140 ibm1140"},
    {"koi8_r", Kind::Iconv, "KOI8-R", "cskoi8r"},
    {"koi8_t", Kind::Iconv, "KOI8-T", ""},
    {"koi8_u", Kind::Iconv, "KOI8-U", ""},
    {"kz1048", Kind::Iconv, "RK1048", "kz_1048 rk1048 strk1048_2002"},
    {"ptcp154", Kind::Iconv, "PT154", "csptcp154 pt154 cp154 cyrillic_asian"},
    {"mac_cyrillic", Kind::Iconv, "MAC-CYRILLIC", "maccyrillic"},
    {"mac_iceland", Kind::Iconv, "MAC-IS", "maciceland"},
    {"mac_latin2", Kind::Iconv, "MAC-CENTRALEUROPE", "maccentraleurope mac_centeuro maclatin2"},
    {"mac_roman", Kind::Iconv, "MACINTOSH", "macintosh macroman"},
    {"hp_roman8", Kind::Iconv, "HP-ROMAN8", "roman8 r8 cshproman8 cp1051 ibm1051"},
    {"tis_620", Kind::Iconv, "TIS-620",
     "tis620 tis_620_0 tis_620_2529_0 tis_620_2529_1 iso_ir_166"},
    {"cp932", Kind::Iconv, "CP932", "932 ms932 mskanji ms_kanji"},
    {"shift_jis", Kind::ShiftJis, "SHIFT_JIS", "csshiftjis shiftjis sjis s_jis x_mac_japanese"},
    {"shift_jis_2004", Kind::Iconv, "SHIFT_JISX0213", "shiftjis2004 sjis_2004 s_jis_2004"},
    {"shift_jisx0213", Kind::Iconv, "SHIFT_JISX0213", "shiftjisx0213 sjisx0213 s_jisx0213"},
    {"euc_jp", Kind::Iconv, "EUC-JP", "eucjp ujis u_jis"},
    {"euc_jis_2004", Kind::Iconv, "EUC-JISX0213", "jisx0213 eucjis2004 euc_jis2004"},
    {"euc_jisx0213", Kind::Iconv, "EUC-JISX0213", "eucjisx0213"},
    {"iso2022_jp", Kind::Iconv, "ISO-2022-JP", "csiso2022jp iso2022jp iso_2022_jp"},
    {"iso2022_jp_2", Kind::Iconv, "ISO-2022-JP-2", "iso2022jp_2 iso_2022_jp_2"},
    {"iso2022_jp_3", Kind::Iconv, "ISO-2022-JP-3", "iso2022jp_3 iso_2022_jp_3"},
    {"iso2022_kr", Kind::Iconv, "ISO-2022-KR", "csiso2022kr iso2022kr iso_2022_kr"},
    {"euc_kr", Kind::Iconv, "EUC-KR",
     "euckr korean ksc5601 ks_c_5601 ks_c_5601_1987 ksx1001 ks_x_1001 x_mac_korean"},
    {"cp949", Kind::Iconv, "CP949", "949 ms949 uhc"},
    {"johab", Kind::Iconv, "JOHAB", "cp1361 ms1361"},
    {"gb2312", Kind::Iconv, "EUC-CN",
     "chinese csiso58gb231280 euc_cn euccn eucgb2312_cn gb2312_1980 gb2312_80 iso_ir_58 "
     "x_mac_simp_chinese"},
    {"gbk", Kind::Iconv, "GBK", "936 cp936 ms936"},
    {"gb18030", Kind::Iconv, "GB18030", "gb18030_2000"},
    {"big5", Kind::Iconv, "BIG5", "big5_tw csbig5 x_mac_trad_chinese"},
    {"big5hkscs", Kind::Iconv, "BIG5-HKSCS", "big5_hkscs hkscs"},
    {"cp950", Kind::Iconv, "CP950", "950 ms950"},
};

// Two separate indexes over CODECS, because find_text_codec tries aliases before canonical names
// and treats dots differently in each. The pointers refer to the static table and are never freed.
struct Registry
{
    QHash<QString, const CodecEntry *> by_name;
    QHash<QString, const CodecEntry *> by_alias;
};

const Registry &registry()
{
    // Built on the first call and shared afterwards; C++ makes the initialisation of a local
    // static happen once even when threads race for it.
    static const Registry instance = [] {
        Registry result;
        for (const CodecEntry &entry : CODECS) {
            result.by_name.insert(QString::fromLatin1(entry.name), &entry);
            // Skipping empty parts keeps a row without aliases from registering the empty string
            // as one.
            const QStringList aliases =
                QString::fromLatin1(entry.aliases).split(' ', Qt::SkipEmptyParts);
            for (const QString &alias : aliases)
                result.by_alias.insert(alias, &entry);
        }
        return result;
    }();
    return instance;
}

bool is_high_surrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Whether any UTF-16 unit is a surrogate; eight units at a time where the
// processor allows.
bool has_surrogates(const char16_t *units, int size)
{
    int i = 0;
#ifdef __SSE2__
    // Surrogates are the units 0xD800 to 0xDFFF, which share their top five bits. Masking with
    // 0xF800 therefore leaves exactly 0xD800 for them: 0xDE00 gives 0xD800, while 0xE000 stays
    // 0xE000.
    const __m128i surrogate_bits = _mm_set1_epi16(short(0xF800));
    const __m128i surrogate_range = _mm_set1_epi16(short(0xD800));
    // Stops while fewer than eight units remain, so nothing is read past the end; the plain loop
    // below finishes the rest, or does all the work without SSE2.
    for (; i + 8 <= size; i += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i));
        const __m128i in_range =
            _mm_cmpeq_epi16(_mm_and_si128(chunk, surrogate_bits), surrogate_range);
        if (_mm_movemask_epi8(in_range))
            return true;
    }
#endif
    for (; i < size; ++i) {
        if ((units[i] & 0xF800) == 0xD800)
            return true;
    }
    return false;
}

const char16_t *units_of(const QString &text)
{
    return reinterpret_cast<const char16_t *>(text.utf16());
}

std::optional<QString> decode_utf8(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes.constData(), bytes.size());
    // Qt's decoder turns every invalid sequence into U+FFFD, so only a text
    // holding one needs the (slower) strict check: the character may be genuine.
    if (text.contains(QChar::ReplacementCharacter) &&
        !is_valid_utf8(reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size()))
        return std::nullopt;
    // QString::fromUtf8 drops one leading byte-order mark, which is a
    // character of the text in plain UTF-8; put it back.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        text.prepend(QChar(0xFEFF));
    return text;
}

// Decodes from `offset` on, which lets the caller skip a byte-order mark it has already
// recognised. An odd number of bytes or an unpaired surrogate makes the whole input invalid.
std::optional<QString> decode_utf16(const QByteArray &bytes, qsizetype offset, bool big_endian)
{
    const qsizetype size = bytes.size() - offset;
    if (size % 2 != 0)
        return std::nullopt;
    // Each unit takes two bytes, so the final size is known and the units are written straight
    // into the string's own storage.
    QString text(int(size / 2), Qt::Uninitialized);
    auto *units = reinterpret_cast<char16_t *>(text.data());
    const char *source = bytes.constData() + offset;
    if (big_endian)
        qFromBigEndian<quint16>(source, text.size(), units);
    else
        qFromLittleEndian<quint16>(source, text.size(), units);
    if (find_lone_surrogate(units, text.size()) >= 0)
        return std::nullopt;
    return text;
}

std::optional<QString> decode_utf32(const QByteArray &bytes, qsizetype offset, bool big_endian)
{
    const qsizetype size = bytes.size() - offset;
    if (size % 4 != 0)
        return std::nullopt;
    QVector<uint> code_points(int(size / 4));
    const char *source = bytes.constData() + offset;
    if (big_endian)
        qFromBigEndian<quint32>(source, code_points.size(), code_points.data());
    else
        qFromLittleEndian<quint32>(source, code_points.size(), code_points.data());
    for (uint code_point : code_points) {
        // UTF-32 holds whole code points, so a surrogate is invalid here even as part of a pair,
        // as is anything beyond the last Unicode code point.
        if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
            return std::nullopt;
    }
    return QString::fromUcs4(code_points.constData(), code_points.size());
}

// Decides the byte order of UTF-16 and UTF-32 input without a mark, of the output that gets a
// mark, and of the UTF-16 exchanged with iconv.
constexpr bool HOST_IS_BIG_ENDIAN = QSysInfo::ByteOrder == QSysInfo::BigEndian;

EncodedText encode_utf16(const QString &text, bool big_endian, bool with_mark)
{
    // Checked before anything is written, since the units are copied as they are and an unpaired
    // one would end up in the output.
    const int lone = find_lone_surrogate(units_of(text), text.size());
    if (lone >= 0)
        return {{}, lone};
    const int mark_size = with_mark ? 2 : 0;
    // Two bytes per unit plus two for the mark: "ab" with a mark takes 6 bytes.
    QByteArray bytes(mark_size + text.size() * 2, Qt::Uninitialized);
    char *target = bytes.data();
    if (with_mark) {
        if (big_endian)
            qToBigEndian<quint16>(0xFEFF, target);
        else
            qToLittleEndian<quint16>(0xFEFF, target);
    }
    if (big_endian)
        qToBigEndian<quint16>(units_of(text), text.size(), target + mark_size);
    else
        qToLittleEndian<quint16>(units_of(text), text.size(), target + mark_size);
    return {bytes};
}

EncodedText encode_utf32(const QString &text, bool big_endian, bool with_mark)
{
    // Has to come before toUcs4, which would replace a lone surrogate instead of reporting it.
    const int lone = find_lone_surrogate(units_of(text), text.size());
    if (lone >= 0)
        return {{}, lone};
    QVector<uint> code_points = text.toUcs4();
    // Added as a code point, so the conversion below gives the mark the same byte order as the
    // text.
    if (with_mark)
        code_points.prepend(0xFEFF);
    QByteArray bytes(code_points.size() * 4, Qt::Uninitialized);
    if (big_endian)
        qToBigEndian<quint32>(code_points.constData(), code_points.size(), bytes.data());
    else
        qToLittleEndian<quint32>(code_points.constData(), code_points.size(), bytes.data());
    return {bytes};
}

// Index of the first character above `limit`, or -1.
int find_above(const QString &text, char16_t limit)
{
    const char16_t *units = units_of(text);
    // Goes by UTF-16 unit. Both halves of a surrogate pair lie above either limit in use, so for a
    // character beyond U+FFFF the index of its first half is answered.
    for (int i = 0; i < text.size(); ++i) {
        if (units[i] > limit)
            return i;
    }
    return -1;
}

// The C library's name of UTF-16 in host byte order, without a byte-order mark.
constexpr const char *ICONV_UTF16 = HOST_IS_BIG_ENDIAN ? "UTF-16BE" : "UTF-16LE";

// Owns one iconv conversion descriptor and closes it on destruction. A descriptor keeps the shift
// state between calls, so each conversion makes a new one and starts from the initial state.
class IconvConverter
{
public:
    // iconv_open takes the target encoding first, then the source.
    IconvConverter(const char *to, const char *from) : m_handle(iconv_open(to, from)) {}
    ~IconvConverter()
    {
        if (is_open())
            iconv_close(m_handle);
    }
    // A copy would close the same descriptor a second time.
    IconvConverter(const IconvConverter &) = delete;
    IconvConverter &operator=(const IconvConverter &) = delete;

    // iconv_open reports failure, for example for an encoding the C library does not know, with
    // the value -1 and not with null.
    bool is_open() const { return m_handle != reinterpret_cast<iconv_t>(-1); }

    // Converts as much of the input as fits; answers false with errno set on
    // failure. A null `input` emits the sequence that ends a shift state.
    bool convert(char **input, size_t *input_left, char **output, size_t *output_left)
    {
        // iconv moves both pointers forward and lowers both counts by what it handled, even when
        // it fails. run_iconv relies on this to resume and to locate an error.
        return iconv(m_handle, input, input_left, output, output_left) != size_t(-1);
    }

private:
    iconv_t m_handle;
};

// Runs `converter` over `input` into a growing buffer. Answers the converted
// bytes, or nothing with the number of input bytes consumed before the
// failure.
std::optional<QByteArray> run_iconv(IconvConverter &converter, const char *input_data,
                                    size_t input_size, size_t *consumed)
{
    // A first guess: 10 input bytes get 36 bytes of output. The added 16 keep the buffer from
    // being empty for empty input, as doubling a size of 0 would never make room.
    QByteArray output(int(input_size * 2 + 16), Qt::Uninitialized);
    auto *input = const_cast<char *>(input_data);
    size_t input_left = input_size;
    size_t written = 0;
    bool flushing = false;
    for (;;) {
        // Recomputed in each round, because growing the buffer may move it and leave the old
        // pointer dangling.
        char *out = output.data() + written;
        size_t output_left = size_t(output.size()) - written;
        const bool converted = flushing
                                   ? converter.convert(nullptr, nullptr, &out, &output_left)
                                   : converter.convert(&input, &input_left, &out, &output_left);
        // Taken even after a failure, since the output produced before a full buffer is valid and
        // must be kept.
        written = size_t(out - output.data());
        // A full buffer is the one failure that can be mended: double it and go on with the input
        // that is left. This applies while flushing too.
        if (!converted && errno == E2BIG) {
            output.resize(output.size() * 2);
            continue;
        }
        // What remains are real errors: a sequence that is invalid or cannot be converted, or
        // input that ends in the middle of a character. The count of consumed bytes then points at
        // the place.
        if (!converted) {
            *consumed = input_size - input_left;
            return std::nullopt;
        }
        if (flushing)
            break;
        // All input is converted, so one more round with null input lets stateful encodings
        // finish. ISO-2022-JP, for one, has to switch back to ASCII at the end of the text.
        flushing = true;
    }
    // Cuts off the part of the buffer that was never written.
    output.resize(int(written));
    return output;
}

// Replaces JIS X 0201 Roman's yen sign and overline with the "\\" and "~"
// that ASCII has in their place.
void jis_roman_as_ascii(QString &text)
{
    text.replace(QChar(0x00A5), QLatin1Char('\\')).replace(QChar(0x203E), QLatin1Char('~'));
}

} // namespace

// Answers the index of the first surrogate without its partner, or -1. Most texts hold no
// surrogates, so a fast scan settles those before the loop that checks pairs.
int find_lone_surrogate(const char16_t *units, int size)
{
    if (!has_surrogates(units, size))
        return -1;
    for (int i = 0; i < size; ++i) {
        const char16_t unit = units[i];
        if (unit < 0xD800 || unit > 0xDFFF)
            continue;
        // A high unit directly followed by a low one is a proper pair, and both are skipped.
        // 0xD83D 0xDE00 passes, while 0xDE00 alone, or 0xD83D at the very end, is answered as
        // lone.
        if (is_high_surrogate(unit) && i + 1 < size && is_low_surrogate(units[i + 1])) {
            ++i;
            continue;
        }
        return i;
    }
    return -1;
}

bool is_valid_utf8(const unsigned char *data, qsizetype size)
{
    qsizetype i = 0;
    while (i < size) {
        // Plain ASCII is by far the most common; skip it a block at a time.
#ifdef __SSE2__
        while (i + 16 <= size &&
               !_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i))))
            i += 16;
#endif
        // Eight bytes at a time: a byte outside ASCII has its top bit set, and the mask tests all
        // eight of these bits together. memcpy is used because the position need not be aligned
        // for a 64-bit read.
        while (i + 8 <= size) {
            quint64 chunk;
            memcpy(&chunk, data + i, sizeof chunk);
            if (chunk & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= size)
            break;
        // Reached with a byte outside ASCII within the next eight, or with fewer than eight bytes
        // left, so it may also step over single ASCII characters. A length of 0 stands for an
        // invalid sequence and would otherwise keep the loop in place.
        const int length = utf8_sequence_length(data + i, size - i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// Converts to UTF-16 in host byte order, whose bytes are then taken as the string's units. An
// encoding the C library cannot open gives the same empty answer as invalid bytes.
std::optional<QString> TextCodec::decode_with_iconv(const QByteArray &bytes) const
{
    IconvConverter converter(ICONV_UTF16, m_iconv_name);
    if (!converter.is_open())
        return std::nullopt;
    size_t consumed = 0;
    const std::optional<QByteArray> units =
        run_iconv(converter, bytes.constData(), size_t(bytes.size()), &consumed);
    if (!units)
        return std::nullopt;
    // `units` counts bytes, and a QChar takes two of them.
    return QString(reinterpret_cast<const QChar *>(units->constData()), units->size() / 2);
}

EncodedText TextCodec::encode_with_iconv(const QString &text) const
{
    IconvConverter converter(m_iconv_name, ICONV_UTF16);
    // Without a converter not even the first character can be encoded, hence index 0.
    if (!converter.is_open())
        return {{}, 0};
    size_t consumed = 0;
    std::optional<QByteArray> bytes =
        run_iconv(converter, reinterpret_cast<const char *>(text.utf16()), size_t(text.size()) * 2,
                  &consumed);
    // The input was UTF-16, so the consumed bytes are halved to get a unit index: failing after 6
    // bytes means the character at index 3.
    if (!bytes)
        return {{}, int(consumed / 2)};
    return {*bytes};
}

std::optional<QString> TextCodec::decode(const QByteArray &bytes) const
{
    switch (m_kind) {
    case Kind::Utf8:
        return decode_utf8(bytes);
    case Kind::Utf8Sig:
        // The signature is optional when reading. It is cut off here because decode_utf8 would
        // keep it as a character of the text.
        if (bytes.startsWith("\xEF\xBB\xBF"))
            return decode_utf8(bytes.mid(3));
        return decode_utf8(bytes);
    case Kind::Utf16:
        // The mark decides the byte order and is left out of the text. The kinds with a fixed
        // order below keep a leading mark as an ordinary character.
        if (bytes.startsWith("\xFF\xFE"))
            return decode_utf16(bytes, 2, false);
        if (bytes.startsWith("\xFE\xFF"))
            return decode_utf16(bytes, 2, true);
        return decode_utf16(bytes, 0, HOST_IS_BIG_ENDIAN);
    case Kind::Utf16Le:
        return decode_utf16(bytes, 0, false);
    case Kind::Utf16Be:
        return decode_utf16(bytes, 0, true);
    case Kind::Utf32:
        // The length is given explicitly because the marks contain zero bytes, at which a plain C
        // string would end.
        if (bytes.startsWith(QByteArray("\xFF\xFE\x00\x00", 4)))
            return decode_utf32(bytes, 4, false);
        if (bytes.startsWith(QByteArray("\x00\x00\xFE\xFF", 4)))
            return decode_utf32(bytes, 4, true);
        return decode_utf32(bytes, 0, HOST_IS_BIG_ENDIAN);
    case Kind::Utf32Le:
        return decode_utf32(bytes, 0, false);
    case Kind::Utf32Be:
        return decode_utf32(bytes, 0, true);
    case Kind::Latin1:
        return QString::fromLatin1(bytes.constData(), bytes.size());
    case Kind::Ascii:
        for (char byte : bytes) {
            // The cast matters where char is signed: bytes from 0x80 on would be negative there
            // and pass the comparison.
            if (static_cast<unsigned char>(byte) > 0x7F)
                return std::nullopt;
        }
        return QString::fromLatin1(bytes.constData(), bytes.size());
    case Kind::Iconv:
        return decode_with_iconv(bytes);
    case Kind::ShiftJis: {
        // No double-byte character of the converter gives either sign.
        std::optional<QString> text = decode_with_iconv(bytes);
        if (text)
            jis_roman_as_ascii(*text);
        return text;
    }
    }
    return std::nullopt;
}

EncodedText TextCodec::encode(const QString &text) const
{
    switch (m_kind) {
    case Kind::Utf8:
    case Kind::Utf8Sig: {
        // toUtf8 would write a substitute for a lone surrogate, so the text is checked first and
        // the position reported.
        const int lone = find_lone_surrogate(units_of(text), text.size());
        if (lone >= 0)
            return {{}, lone};
        if (m_kind == Kind::Utf8Sig)
            return {"\xEF\xBB\xBF" + text.toUtf8()};
        return {text.toUtf8()};
    }
    case Kind::Utf16:
        return encode_utf16(text, HOST_IS_BIG_ENDIAN, true);
    case Kind::Utf16Le:
        return encode_utf16(text, false, false);
    case Kind::Utf16Be:
        return encode_utf16(text, true, false);
    case Kind::Utf32:
        return encode_utf32(text, HOST_IS_BIG_ENDIAN, true);
    case Kind::Utf32Le:
        return encode_utf32(text, false, false);
    case Kind::Utf32Be:
        return encode_utf32(text, true, false);
    case Kind::Latin1:
    case Kind::Ascii: {
        // toLatin1 also replaces what it cannot represent. Once nothing lies above 0x7F its result
        // is plain ASCII, so it serves both kinds.
        const int unencodable = find_above(text, m_kind == Kind::Latin1 ? 0xFF : 0x7F);
        if (unencodable >= 0)
            return {{}, unencodable};
        return {text.toLatin1()};
    }
    case Kind::Iconv:
    case Kind::ShiftJis:
        return encode_with_iconv(text);
    }
    return {{}, 0};
}

// Brings a name to the form used in the table: each run of characters other than letters, digits
// and dots becomes one underscore, and such runs at either end disappear. "ISO-8859-1" becomes
// "iso_8859_1", and " UTF--8 " becomes "utf_8".
QString normalize_encoding_name(const QString &name)
{
    QString result;
    bool after_punctuation = false;
    for (const QChar character : name) {
        if (character.isLetterOrNumber() || character == '.') {
            if (after_punctuation && !result.isEmpty())
                result += '_';
            // Letters and digits outside ASCII are dropped but still part of the word.
            if (character.unicode() < 0x80)
                result += character.toLower();
            after_punctuation = false;
        } else {
            after_punctuation = true;
        }
    }
    return result;
}

std::optional<TextCodec> find_text_codec(const QString &name)
{
    const Registry &codecs = registry();
    const QString normalized = normalize_encoding_name(name);
    // value() answers a null pointer for a name it does not know, so each step is tried only when
    // those before it found nothing. "utf-8" is no alias and is found as a canonical name,
    // "iso8859.1" is found as the alias "iso8859_1", and "utf.8" is not found at all.
    const CodecEntry *entry = codecs.by_alias.value(normalized);
    if (!entry)
        entry = codecs.by_alias.value(QString(normalized).replace('.', '_'));
    // Canonical names never contain a dot, so a dotted name only matches an alias.
    if (!entry && !normalized.contains('.'))
        entry = codecs.by_name.value(normalized);
    if (!entry)
        return std::nullopt;
    return TextCodec(entry->name, entry->kind, entry->iconv_name);
}

// Finds a codec usable for Python source, in which ASCII characters have to be stored as their own
// byte values. The kinds known to do so are accepted at once; UTF-16 and UTF-32 are refused
// because they use two or four bytes for each such character.
std::optional<TextCodec> find_source_codec(const QString &name)
{
    std::optional<TextCodec> codec = find_text_codec(name);
    if (!codec)
        return std::nullopt;
    switch (codec->kind()) {
    case TextCodec::Kind::Utf8:
    case TextCodec::Kind::Utf8Sig:
    case TextCodec::Kind::Latin1:
    case TextCodec::Kind::Ascii:
        return codec;
    case TextCodec::Kind::Iconv:
    case TextCodec::Kind::ShiftJis:
        break;
    default:
        return std::nullopt;
    }
    // Tests the converters by trying them: tab, the two line-break characters and the 95 printable
    // ASCII characters must decode to themselves. EBCDIC encodings such as cp037 fail, as their
    // letters have other byte values.
    QByteArray ascii("\t\n\r");
    for (char character = ' '; character < 0x7F; ++character)
        ascii += character;
    // A yen sign or overline in place of the backslash or tilde is accepted, so Japanese encodings
    // that differ from ASCII only there still pass.
    std::optional<QString> decoded = codec->decode(ascii);
    if (decoded)
        jis_roman_as_ascii(*decoded);
    // An empty optional differs from any string, so a failed decoding is refused here as well.
    if (decoded != QString::fromLatin1(ascii))
        return std::nullopt;
    return codec;
}

QString locale_encoding()
{
    const QString fallback = QStringLiteral("UTF-8");
    // The empty name selects the locale set in the user's environment. A separate locale object is
    // used so that the locale of the process stays as it is.
    locale_t user_locale = newlocale(LC_CTYPE_MASK, "", locale_t(nullptr));
    if (!user_locale)
        return fallback;
    // Copied into a QString before freelocale, because the text returned by nl_langinfo_l belongs
    // to the locale object.
    const QString codeset = QString::fromLatin1(nl_langinfo_l(CODESET, user_locale));
    freelocale(user_locale);
    const std::optional<TextCodec> codec = find_text_codec(codeset);
    // The C and POSIX locales name plain ASCII; like current Python, treat
    // them as UTF-8 so that files with non-ASCII text still open there.
    if (!codec || codec->name() == QLatin1String("ascii"))
        return fallback;
    // Answers the C library's spelling, not the codec's canonical name; find_text_codec has just
    // shown that it can be looked up.
    return codeset;
}

} // namespace tarn

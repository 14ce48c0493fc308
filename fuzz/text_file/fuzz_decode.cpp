// Decoding file content: the encoding sniffing, the strict codecs and the
// newline handling must never crash, and what they accept must hold together.

#include "logic/codecs.h"
#include "logic/text_file.h"

#include <cstdint>
#include <cstdlib>

namespace {

// An independent reading of well-formed UTF-8 (Unicode 3.9, table 3-7).
bool is_well_formed_utf8(const QByteArray &bytes)
{
    int i = 0;
    while (i < bytes.size()) {
        const uint lead = uchar(bytes[i]);
        int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // Leads 0x80 to 0xC1 were given length 2 above but are refused here: they are continuation
        // bytes or could only start an overlong pair. The length test keeps the loop below inside
        // the array.
        if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4 || i + length > bytes.size())
            return false;
        // The mask keeps the payload bits of the lead: 0x1F for length 2, 0x0F for 3 and 0x07 for
        // 4.
        uint code_point = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const uint next = uchar(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code_point = (code_point << 6) | (next & 0x3F);
        }
        const uint smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // Catches what the lead alone does not show: E0 80 80 adds up to 0, below 0x800, so it is
        // overlong, and ED A0 80 gives the surrogate 0xD800.
        if (code_point < smallest[length] || code_point > 0x10FFFF ||
            (code_point >= 0xD800 && code_point <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

const char *const LOCALES[] = {"UTF-8", "ISO-8859-1", "CP1252", "EUC-JP", "SHIFT_JIS", "KOI8-R"};

const char *const CODECS[] = {"utf-8",   "utf-8-sig", "utf-16", "utf-16-be", "utf-32",
                              "latin-1", "ascii",     "cp1252", "shift_jis", "cp932",
                              "euc-jp",  "gb18030",   "big5",   "utf-7",     "iso-2022-jp"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the locale and the rest is content, so a saved input replays the same
    // case.
    const QString locale = QString::fromLatin1(LOCALES[data[0] % std::size(LOCALES)]);
    const QByteArray content(reinterpret_cast<const char *>(data + 1), int(size - 1));

    try {
        const tarn::DecodedText decoded = tarn::decode_content(content, locale);
        if (decoded.newline != "\n" && decoded.newline != "\r\n")
            abort();
    } catch (const tarn::DecodingError &) {
    }

    // The codec must accept exactly what the checker above accepts, neither more nor less.
    const std::optional<QString> utf8 = tarn::find_text_codec("utf-8")->decode(content);
    if (bool(utf8) != is_well_formed_utf8(content))
        abort();
    if (utf8 && utf8->toUtf8() != content)
        abort();

    // Whatever a codec decodes, it encodes again to bytes that decode the same.
    for (const char *name : CODECS) {
        const tarn::TextCodec codec = *tarn::find_text_codec(name);
        const std::optional<QString> text = codec.decode(content);
        if (!text)
            continue;
        // Texts are compared and not bytes, because one text can have several encodings, as in
        // UTF-7.
        const tarn::EncodedText encoded = codec.encode(*text);
        if (!encoded.ok() || codec.decode(encoded.bytes) != text)
            abort();
    }
    return 0;
}

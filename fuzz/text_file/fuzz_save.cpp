// Saving: the lines must be split, stripped and joined as a plain reference
// does it, and whatever gets encoded must decode to the same text.

#include "logic/codecs.h"
#include "logic/text_file.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Texts built from pieces that matter to saving, declarations included.
const char16_t *const PIECES[] = {u"\n",
                                  u"\r",
                                  u"\r\n",
                                  u" ",
                                  u"\t",
                                  u"a",
                                  u"\f",
                                  u"\v",
                                  u"\u0085",
                                  u"\u00E9",
                                  u"\u20AC",
                                  u"\u2028",
                                  u"\U0001F600",
                                  u"\xD800",
                                  u"# coding: latin-1",
                                  u"# coding: utf-16",
                                  u"#coding=cp932",
                                  u"# coding: base64"};

// A plain line-by-line version, character by character.
QString reference_join(const QString &text, const QString &newline)
{
    QStringList lines;
    QString line;
    bool line_open = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar character = text.at(i);
        if (character != '\n' && character != '\r') {
            line += character;
            line_open = true;
            continue;
        }
        if (character == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n')
            ++i;
        lines << line;
        line.clear();
        line_open = false;
    }
    // A line end at the very end starts no further line.
    if (line_open)
        lines << line;
    for (QString &kept : lines) {
        while (kept.endsWith(' '))
            kept.chop(1);
    }
    return lines.join(newline) + newline;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QString newline = data[0] % 2 ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text;
    for (size_t i = 1; i < size; ++i)
        text += QString::fromUtf16(PIECES[data[i] % std::size(PIECES)]);

    const QString joined = tarn::join_lines_for_saving(text, newline);
    if (joined != reference_join(text, newline))
        abort();
    if (tarn::join_lines_for_saving(joined, newline) != joined)
        abort();

    // Qt matches nothing in a text with a lone surrogate, so only the first
    // line, where the declaration stands, is given to it.
    const QRegularExpressionMatch declaration =
        tarn::ENCODING_COOKIE_RE.match(text.left(text.indexOf('\n')));
    std::optional<tarn::TextCodec> codec =
        tarn::find_source_codec(declaration.hasMatch() ? declaration.captured(1) : tarn::ENCODING);
    if (!codec)
        codec = tarn::find_text_codec(tarn::ENCODING);
    try {
        const QByteArray bytes = tarn::encode_for_saving(text, newline);
        if (codec->decode(bytes) != joined)
            abort();
    } catch (const tarn::EncodingError &) {
        if (codec->encode(joined).ok())
            abort();
    }
    return 0;
}

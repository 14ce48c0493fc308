// Newline conventions: the counting must agree with the regular expressions
// that define it, and reading must turn exactly the CR LF pairs into LF.

#include "logic/text_file.h"

#include <QRegularExpression>

#include <cstdint>
#include <cstdlib>

namespace {

// Texts built from pieces that matter to line ends.
const char16_t *const PIECES[] = {u"\n", u"\r",     u"\r\n",       u"a",
                                  u" ",  u"\u2028", u"\U0001F600", u"\u0085"};

QString reference_convention(const QString &text)
{
    const int crlf_count = text.count(QLatin1String("\r\n"));
    static const QRegularExpression lone_line_feed(QStringLiteral("^\n|[^\r]\n"));
    int lf_count = 0;
    for (auto matches = lone_line_feed.globalMatch(text); matches.hasNext(); matches.next())
        ++lf_count;
    if (crlf_count > lf_count)
        return QStringLiteral("\r\n");
    if (lf_count > crlf_count)
        return QStringLiteral("\n");
    return tarn::PLATFORM_NEWLINE;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString text;
    for (size_t i = 0; i < size; ++i)
        text += QString::fromUtf16(PIECES[data[i] % std::size(PIECES)]);
    const QString convention = tarn::sniff_newline_convention(text);
    if (convention != reference_convention(text))
        abort();
    const tarn::DecodedText decoded = tarn::decode_content(text.toUtf8(), QStringLiteral("UTF-8"));
    if (decoded.newline != convention)
        abort();
    if (decoded.text != QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")))
        abort();
    return 0;
}

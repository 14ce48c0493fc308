/*
 * Turns the text MicroPython prints for a value into Literal trees, lists or maps. Parser moves
 * one offset, m_pos, forward through the input: parse_value picks a reader by the next character,
 * and parse_sequence calls parse_value again for the items of lists and tuples. A mismatch ends in
 * fail, which throws, so callers never get a partial result. parse_string_list and parse_int_tuple
 * run parse_literal first and check the kinds afterwards, while parse_named_tuple uses a grammar
 * of its own, parse_named_fields.
 */
#include "contrib/literal.h"

#include "contrib/board_error.h"
#include "i18n.h"

#include <limits>

namespace tarn {

namespace {

// Deeper nesting than any printed board value; bounds the recursion.
constexpr int MAX_DEPTH = 64;

// Keeps a reference to the input, which must outlive the parser. The offset is never reset, so
// each parse needs a new Parser.
class Parser
{
public:
    explicit Parser(const QByteArray &input) : m_input(input) {}

    Literal parse_whole()
    {
        Literal value = parse_value(0);
        expect_end();
        return value;
    }

    // Reads "(name=value, ...)" with str or int values only. "()" gives an empty map, a repeated
    // name keeps its last value, and a comma before the closing bracket fails because a name must
    // follow it.
    QMap<QString, QString> parse_named_fields()
    {
        QMap<QString, QString> fields;
        skip_blanks();
        expect('(');
        skip_blanks();
        if (!accept(')')) {
            do {
                skip_blanks();
                const QString name = parse_name();
                skip_blanks();
                expect('=');
                skip_blanks();
                // Depth 1, since the surrounding bracket already counts as one level.
                const Literal value = parse_value(1);
                if (value.kind == Literal::Kind::Str) {
                    fields.insert(name, value.text);
                } else if (value.kind == Literal::Kind::Int) {
                    fields.insert(name, QString::number(value.integer));
                } else {
                    fail("a str or int field value");
                }
                skip_blanks();
            } while (accept(','));
            expect(')');
        }
        expect_end();
        return fields;
    }

private:
    // Reports the offset reached so far, which can lie just after the offending character. Being
    // noreturn, it may end functions such as parse_value that have no value to return there.
    [[noreturn]] void fail(const char *expected) const
    {
        throw ParseError(format(_("Expected {} at offset {} of the board's output"),
                                {QLatin1String(expected), QString::number(m_pos)}));
    }

    bool at_end() const { return m_pos >= m_input.size(); }
    // The NUL given at the end matches no digit, quote, bracket or name character, so readers stop
    // or fail there instead of reading past the input.
    char peek() const { return at_end() ? '\0' : m_input.at(m_pos); }

    bool accept(char c)
    {
        if (!at_end() && peek() == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    void expect(char c)
    {
        if (!accept(c)) {
            const char expected[] = {'\'', c, '\'', '\0'};
            fail(expected);
        }
    }

    void skip_blanks()
    {
        while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\r' || peek() == '\n')) {
            ++m_pos;
        }
    }

    void expect_end()
    {
        skip_blanks();
        if (!at_end()) {
            fail("the end");
        }
    }

    static bool is_name_char(char c, bool first)
    {
        return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               (!first && c >= '0' && c <= '9');
    }

    QString parse_name()
    {
        const int start = m_pos;
        while (!at_end() && is_name_char(peek(), m_pos == start)) {
            ++m_pos;
        }
        if (m_pos == start) {
            fail("a name");
        }
        return QString::fromLatin1(m_input.mid(start, m_pos - start));
    }

    Literal parse_value(int depth)
    {
        // The outermost value has depth 0, so a value inside 65 brackets is the first to be
        // refused.
        if (depth > MAX_DEPTH) {
            fail("less nesting");
        }
        skip_blanks();
        const char c = peek();
        if (c == '[') {
            return parse_sequence(Literal::Kind::List, ']', depth);
        }
        if (c == '(') {
            return parse_sequence(Literal::Kind::Tuple, ')', depth);
        }
        if (c == '\'' || c == '"') {
            Literal value;
            value.kind = Literal::Kind::Str;
            value.text = parse_quoted_text();
            return value;
        }
        // Only a "b" directly followed by a quote starts bytes; any other "b" is read as a name
        // below and fails.
        if (c == 'b' && m_pos + 1 < m_input.size() &&
            (m_input.at(m_pos + 1) == '\'' || m_input.at(m_pos + 1) == '"')) {
            ++m_pos;
            Literal value;
            value.kind = Literal::Kind::Bytes;
            value.bytes = parse_quoted_bytes();
            return value;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            Literal value;
            value.kind = Literal::Kind::Int;
            value.integer = parse_int();
            return value;
        }
        // None is a default Literal, whose kind is already None. Any other name than these three
        // falls through to the failure at the end.
        if (is_name_char(c, true)) {
            const QString name = parse_name();
            Literal value;
            if (name == "None") {
                return value;
            }
            if (name == "True" || name == "False") {
                value.kind = Literal::Kind::Bool;
                value.boolean = name == "True";
                return value;
            }
        }
        fail("a value");
    }

    // Starts on the opening bracket, which parse_value has seen but not consumed. `trailing_comma`
    // tells whether a comma followed the last item: "[1 2]" fails at the 2, "[1, 2,]" passes, and
    // "[,]" fails in parse_value because a comma starts no value.
    Literal parse_sequence(Literal::Kind kind, char close, int depth)
    {
        Literal value;
        value.kind = kind;
        ++m_pos;
        skip_blanks();
        bool trailing_comma = false;
        while (!accept(close)) {
            if (!value.items.isEmpty() && !trailing_comma) {
                fail("',' or the closing bracket");
            }
            value.items.append(parse_value(depth + 1));
            skip_blanks();
            trailing_comma = accept(',');
            skip_blanks();
        }
        // Python prints a one-element tuple as "(x,)"; "(x)" is no tuple.
        if (kind == Literal::Kind::Tuple && value.items.size() == 1 && !trailing_comma) {
            fail("',' in a one-element tuple");
        }
        return value;
    }

    qint64 parse_int()
    {
        const bool negative = accept('-');
        if (at_end() || peek() < '0' || peek() > '9') {
            fail("a digit");
        }
        // Accumulate negatively so that the smallest qint64 fits.
        qint64 value = 0;
        constexpr qint64 lowest = std::numeric_limits<qint64>::min();
        while (!at_end() && peek() >= '0' && peek() <= '9') {
            const int digit = peek() - '0';
            // Tests before multiplying, as signed overflow is undefined. Division rounds towards
            // zero, which makes the limit exact: at -922337203685477580 a digit 8 still passes and
            // gives the lowest qint64, while for a digit 9 the limit is -922337203685477579 and
            // the number is refused.
            if (value < (lowest + digit) / 10) {
                fail("a smaller integer");
            }
            value = value * 10 - digit;
            ++m_pos;
        }
        if (!negative) {
            // The lowest qint64 has no positive counterpart, so 9223372036854775808 is accepted
            // only with its minus sign.
            if (value == lowest) {
                fail("a smaller integer");
            }
            value = -value;
        }
        return value;
    }

    // Eight digits can exceed an int, so the value is kept wider.
    qint64 hex_digits(int count)
    {
        qint64 value = 0;
        for (int i = 0; i < count; ++i) {
            const char c = peek();
            int digit;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            } else {
                fail("a hexadecimal digit");
            }
            // Each digit shifts the earlier ones up by four bits: "4f" gives 4 * 16 + 15 = 79.
            // Fewer digits than `count` fail.
            value = value * 16 + digit;
            ++m_pos;
        }
        return value;
    }

    // Reads one escape after the backslash. Answers the code (a byte value
    // for bytes, a code point for str), or -1 for an unknown escape, which
    // Python keeps as written.
    int parse_escape(bool text)
    {
        if (at_end()) {
            fail("an escape");
        }
        const char c = m_input.at(m_pos++);
        switch (c) {
        case '\\':
        case '\'':
        case '"':
            return c;
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        case 'a':
            return '\a';
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'v':
            return '\v';
        case 'x':
            return int(hex_digits(2));
        case 'u':
            if (text) {
                return int(hex_digits(4));
            }
            break;
        case 'U':
            if (text) {
                const qint64 code = hex_digits(8);
                if (code > 0x10FFFF) {
                    fail("a code point");
                }
                return int(code);
            }
            break;
        default:
            if (c >= '0' && c <= '7') {
                // Octal takes up to three digits: \101 gives 1, then 8, then 65, the letter A.
                // Three digits can reach 511, so bytes keep only the low eight bits.
                int value = c - '0';
                for (int i = 0; i < 2 && peek() >= '0' && peek() <= '7'; ++i) {
                    value = value * 8 + (m_input.at(m_pos++) - '0');
                }
                return text ? value : value & 0xFF;
            }
        }
        // Gives the character back, so that parse_quoted adds the backslash and then reads this
        // character as an ordinary one: \q stays \q.
        --m_pos;
        return -1;
    }

    // The raw bytes between the quotes with escapes resolved; in text, code
    // points of escapes are added as UTF-8.
    QByteArray parse_quoted(bool text)
    {
        // The offset must be on the opening quote. Only the same quote ends the text, so "it's" in
        // double quotes keeps its apostrophe.
        const char quote = m_input.at(m_pos++);
        QByteArray out;
        for (;;) {
            if (at_end()) {
                fail("the closing quote");
            }
            const char c = m_input.at(m_pos++);
            if (c == quote) {
                return out;
            }
            if (c == '\n' || c == '\r') {
                fail("the closing quote before the line end");
            }
            if (c != '\\') {
                out.append(c);
                continue;
            }
            const int code = parse_escape(text);
            if (code < 0) {
                out.append('\\');
            } else if (text && code > 0x7F) {
                // A str escape such as \xe9 is a code point and becomes the two UTF-8 bytes C3 A9,
                // because parse_quoted_text decodes the whole result as UTF-8. In bytes the same
                // escape stays the single byte E9.
                const char32_t point = static_cast<char32_t>(code);
                out.append(QString::fromUcs4(&point, 1).toUtf8());
            } else {
                out.append(static_cast<char>(code));
            }
        }
    }

    QString parse_quoted_text() { return QString::fromUtf8(parse_quoted(true)); }
    QByteArray parse_quoted_bytes() { return parse_quoted(false); }

    const QByteArray &m_input;
    int m_pos = 0;
};

} // namespace

Literal parse_literal(const QByteArray &printed)
{
    return Parser(printed).parse_whole();
}

QStringList parse_string_list(const QByteArray &printed)
{
    const Literal value = parse_literal(printed);
    if (value.kind != Literal::Kind::List) {
        throw ParseError(_("Expected a list in the board's output"));
    }
    QStringList names;
    for (const Literal &item : value.items) {
        if (item.kind != Literal::Kind::Str) {
            throw ParseError(_("Expected a list of str in the board's output"));
        }
        names.append(item.text);
    }
    return names;
}

// Bool is a kind of its own here, so "(1, True)" is refused although Python counts True as an
// integer. "()" gives an empty vector.
QVector<qint64> parse_int_tuple(const QByteArray &printed)
{
    const Literal value = parse_literal(printed);
    if (value.kind != Literal::Kind::Tuple) {
        throw ParseError(_("Expected a tuple in the board's output"));
    }
    QVector<qint64> numbers;
    for (const Literal &item : value.items) {
        if (item.kind != Literal::Kind::Int) {
            throw ParseError(_("Expected a tuple of integers in the board's output"));
        }
        numbers.append(item.integer);
    }
    return numbers;
}

// An ordinary tuple such as "(1, 2)" throws, since a name cannot start with a digit.
QMap<QString, QString> parse_named_tuple(const QByteArray &printed)
{
    return Parser(printed).parse_named_fields();
}

} // namespace tarn

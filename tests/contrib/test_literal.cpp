/*
 * Feeds the parsers of printed values with the text a board prints, and checks what they build and
 * what they refuse. Valid rows go through parse_literal, and show flattens the resulting tree into
 * one string so that kinds, values and nesting are compared at once. Rows that are no literal data
 * must end in a ParseError. The last two tests cover the typed wrappers, which also insist on the
 * outer shape and on the type of the items. QtTest pairs a _data slot with the test of the same
 * name, and QFETCH finds the columns by their names.
 */
#include "contrib/board_error.h"
#include "contrib/literal.h"

#include <QtTest>

using namespace tarn;

namespace {

// A compact rendering of a parsed value, to compare whole trees in one row.
QString show(const Literal &value)
{
    // The markers keep apart kinds that would otherwise look alike: 'a' becomes s<a>, b'a' becomes
    // b<61> and the integer 1 a bare 1. Text goes in unescaped, so an expected string holds the
    // real characters.
    switch (value.kind) {
    case Literal::Kind::None:
        return "None";
    case Literal::Kind::Bool:
        return value.boolean ? "True" : "False";
    case Literal::Kind::Int:
        return QString::number(value.integer);
    case Literal::Kind::Str:
        return "s<" + value.text + ">";
    case Literal::Kind::Bytes:
        return "b<" + QString::fromLatin1(value.bytes.toHex()) + ">";
    case Literal::Kind::List:
    case Literal::Kind::Tuple: {
        QStringList items;
        // Nested values come back already bracketed, and a space joins them: [(1, [None]), ()]
        // gives [(1 [None]) ()]. A tuple of one item shows as (2), without its comma.
        for (const Literal &item : value.items) {
            items.append(show(item));
        }
        const bool list = value.kind == Literal::Kind::List;
        return (list ? "[" : "(") + items.join(" ") + (list ? "]" : ")");
    }
    }
    return {};
}

} // namespace

class TestLiteral : public QObject
{
    Q_OBJECT

private slots:
    void parses_printed_values_data()
    {
        QTest::addColumn<QByteArray>("printed");
        QTest::addColumn<QString>("parsed");
        QTest::newRow("listdir") << QByteArray("['boot.py', 'lib']\r\n") << "[s<boot.py> s<lib>]";
        QTest::newRow("empty list") << QByteArray("[]") << "[]";
        QTest::newRow("stat") << QByteArray("(32768, 0, 0, 0, 0, 0, 512, 0, 0, 0)")
                              << "(32768 0 0 0 0 0 512 0 0 0)";
        QTest::newRow("double quotes around a single quote")
            << QByteArray("[\"it's\"]") << "[s<it's>]";
        // Without the C++ escapes the input is ['a\'b"c\\d']: the escaped quote does not end the
        // string, and the two backslashes become one.
        QTest::newRow("escaped quote and backslash")
            << QByteArray("['a\\'b\"c\\\\d']") << "[s<a'b\"c\\d>]";
        QTest::newRow("comma and bracket inside a name")
            << QByteArray("['a, b]', 'c']") << "[s<a, b]> s<c>]";
        // \x41 and the octal \101 are both 65, so an A appears twice in the result, before the
        // e-acute and after the character from the eight-digit escape.
        QTest::newRow("text escapes")
            << QByteArray("'\\t\\n\\r\\x41\\u00e9\\U0001F600\\101'")
            << QString("s<\t\n\rA\u00e9") + QString::fromUcs4(U"\U0001F600") + "A>";
        QTest::newRow("utf-8 as printed")
            << QByteArray("'gr\xc3\xbc\xc3\x9f'") << "s<gr\u00fc\u00df>";
        QTest::newRow("unknown escape kept") << QByteArray("'\\q'") << "s<\\q>";
        QTest::newRow("scan result")
            << QByteArray("[(b'HomeNet', b'\\x01\\x02\\x03\\x04\\x05\\x06', 6, -55, 3, False)]")
            << "[(b<486f6d654e6574> b<010203040506> 6 -55 3 False)]";
        // The input is b"\xff\\\"'\n", whose five bytes are ff, 5c, 22, 27 and 0a; the single
        // quote needs no escape between double quotes.
        QTest::newRow("bytes escapes") << QByteArray("b\"\\xff\\\\\\\"'\\n\"") << "b<ff5c22270a>";
        QTest::newRow("nesting") << QByteArray("[(1, [None, True]), (), (2,), []]")
                                 << "[(1 [None True]) () (2) []]";
        QTest::newRow("trailing comma in a list") << QByteArray("[1, 2,]") << "[1 2]";
        // The lower limit has a magnitude of 2^63, one more than the largest qint64, so its digits
        // cannot be read as a positive qint64 and negated afterwards.
        QTest::newRow("int limits") << QByteArray("(9223372036854775807, -9223372036854775808)")
                                    << "(9223372036854775807 -9223372036854775808)";
    }

    void parses_printed_values()
    {
        QFETCH(QByteArray, printed);
        QFETCH(QString, parsed);
        QCOMPARE(show(parse_literal(printed)), parsed);
    }

    void rejects_what_is_no_literal_data()
    {
        QTest::addColumn<QByteArray>("printed");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("unclosed list") << QByteArray("['a'");
        QTest::newRow("unclosed string") << QByteArray("['a]");
        QTest::newRow("line break in a string") << QByteArray("['a\nb']");
        QTest::newRow("missing comma") << QByteArray("['a' 'b']");
        QTest::newRow("two values") << QByteArray("[] []");
        // Brackets around one value make no tuple in Python; that takes a comma, as in (2,).
        QTest::newRow("parenthesised value") << QByteArray("(1)");
        QTest::newRow("name") << QByteArray("[os]");
        QTest::newRow("lone minus") << QByteArray("-");
        QTest::newRow("int overflow") << QByteArray("9223372036854775808");
        QTest::newRow("short hex escape") << QByteArray("'\\x4'");
        QTest::newRow("escape at the end") << QByteArray("'\\");
        // The brackets balance, so the depth alone is the reason to refuse this. The limit bounds
        // the recursion that deep input would cause.
        QTest::newRow("deep nesting") << QByteArray(200, '[') + QByteArray(200, ']');
        QTest::newRow("code point too big") << QByteArray("'\\U00110000'");
        // The value exceeds a signed 32-bit int. Narrowed to one it would become -1, which passes
        // a check against the upper bound 0x10FFFF alone.
        QTest::newRow("code point beyond an int") << QByteArray("'\\UFFFFFFFF'");
    }

    void rejects_what_is_no_literal()
    {
        QFETCH(QByteArray, printed);
        QVERIFY_EXCEPTION_THROWN(parse_literal(printed), ParseError);
    }

    void typed_shapes()
    {
        QCOMPARE(parse_string_list(" ['a', \"b\"] \r\n"), QStringList({"a", "b"}));
        QCOMPARE(parse_int_tuple("(16384, 0, 7)\r\n"), QVector<qint64>({16384, 0, 7}));
        // One item of the wrong type fails the whole list; the strings before it are not returned.
        QVERIFY_EXCEPTION_THROWN(parse_string_list("['a', 1]"), ParseError);
        QVERIFY_EXCEPTION_THROWN(parse_string_list("('a',)"), ParseError);
        QVERIFY_EXCEPTION_THROWN(parse_int_tuple("[1]"), ParseError);
        QVERIFY_EXCEPTION_THROWN(parse_int_tuple(""), ParseError);
    }

    void named_tuple()
    {
        const QMap<QString, QString> uname = parse_named_tuple(
            "(sysname='esp32', nodename='esp32', release='1.29.0', "
            "version='v1.29.0 on 2026-12-15', machine='Vornel, rev 2 with ESP32', build=3)\r\n");
        QCOMPARE(uname.value("release"), QString("1.29.0"));
        QCOMPARE(uname.value("machine"), QString("Vornel, rev 2 with ESP32"));
        // Numbers come back as text in the map, so build=3 is looked up as "3". The comma inside
        // the quoted machine value must not split that field.
        QCOMPARE(uname.value("build"), QString("3"));
        QCOMPARE(uname.size(), 6);
        QVERIFY(parse_named_tuple("()").isEmpty());
        QVERIFY_EXCEPTION_THROWN(parse_named_tuple("(sysname='a'"), ParseError);
        QVERIFY_EXCEPTION_THROWN(parse_named_tuple("('a', 'b')"), ParseError);
        QVERIFY_EXCEPTION_THROWN(parse_named_tuple("(a=[1])"), ParseError);
    }
};

QTEST_GUILESS_MAIN(TestLiteral)
#include "test_literal.moc"

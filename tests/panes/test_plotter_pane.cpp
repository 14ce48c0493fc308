/*
 * Tests the plotter from the bytes of the board to the capture file on disk. The first tests call
 * the parsing and writing functions alone: numbers, tuple lines, the text of a float and the bound
 * on an unfinished line. The tests built with TARN_CHARTS feed a PlotterPane, directly or through
 * the window's data_received signal, and look at its axes, series, raw_data and drawn texts. The
 * last ones open panes in a whole application, where closing the pane writes the capture and too
 * large a chunk closes it. Each test makes its own pane or application, so none depends on
 * another.
 */
#include "fixture.h"
#include "interface/button_bar.h"
#include "interface/file_tabs.h"
#include "interface/panes/plot_data.h"
#include "interface/panes/plotter_pane.h"
#include "interface/panes/repl_pane.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QGraphicsTextItem>
#include <QMessageBox>
#include <QtTest>

#ifdef TARN_CHARTS
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#endif

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#ifdef __SANITIZE_ADDRESS__
// The sanitizer's own count; GCC ships no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace tarn;

namespace {

// Stands for the infinities that the number parser and the axis tests have to deal with.
constexpr double INF = std::numeric_limits<double>::infinity();

// Builds a tuple of whole numbers, each with the digits a parsed integer has: 3 becomes the value
// 3 with the text "3". The values must be whole and fit 64 bits, because the digits come from a
// cast to qint64.
PlotTuple whole(std::initializer_list<double> values)
{
    PlotTuple tuple;
    for (const double value : values)
        tuple.push_back({value, QByteArray::number(qint64(value))});
    return tuple;
}

// Bytes the program holds on the heap now, or -1 where that cannot be asked.
qint64 heap_in_use()
{
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer brings its own allocator, so the C library's figures would not show the
    // program's blocks.
    return qint64(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__)
    // Large blocks are mapped on their own and counted in hblkhd, apart from the ordinary ones in
    // uordblks, so both are added.
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#else
    return -1;
#endif
}

#ifdef TARN_CHARTS
// The texts the chart draws (labels and titles): text items of its scene,
// laid out once the event loop runs.
QStringList drawn_texts(const PlotterPane &pane)
{
    QStringList texts;
    // A scene also holds items that are not text. For those the cast gives null and they are
    // passed over.
    for (QGraphicsItem *item : pane.scene()->items())
        if (auto *text = dynamic_cast<QGraphicsTextItem *>(item))
            texts << text->toPlainText();
    return texts;
}

// Whether the chart draws its vertical labels and its axis title whole:
// where the room is short it cuts them to "…".
bool readable(const PlotterPane &pane)
{
    // Looks for the ends of the range a new pane starts with, so it suits a pane that has had no
    // data to change its scale. The labels must match as whole texts, while the cut mark is
    // searched for inside each of them.
    const QStringList texts = drawn_texts(pane);
    return texts.contains("1000") && texts.contains("-1000") && texts.contains("time") &&
           texts.filter(QString(QChar(0x2026))).isEmpty();
}
#endif

// The count comes first: repeated(101, 10) is a hundred and one tens. QVector has the constructor
// that fills, so the list is made from one.
QList<double> repeated(int count, double value)
{
    return QVector<double>(count, value).toList();
}

} // namespace

// Lets the test columns hold these types. The macro specialises a template of Qt, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<PlotValue>)
Q_DECLARE_METATYPE(std::optional<PlotTuple>)

class TestPlotterPane : public QObject
{
    Q_OBJECT

private slots:
    // An integer is expected with its digits and a fraction with none, which is how the two are
    // told apart. The digits are in plain form: no plus sign, no leading zeros, no underscores.
    void numbers_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<std::optional<PlotValue>>("number");
        const std::optional<PlotValue> none;
        auto integer = [](double value, const char *digits) {
            return std::optional<PlotValue>(PlotValue{value, digits});
        };
        auto fraction = [](double value) { return std::optional<PlotValue>(PlotValue{value, {}}); };
        QTest::newRow("int") << QByteArray("12") << integer(12, "12");
        QTest::newRow("signed int") << QByteArray("-3") << integer(-3, "-3");
        QTest::newRow("plus sign") << QByteArray("+7") << integer(7, "7");
        // Zero as an integer has no sign. As a float it keeps one, as the rows of
        // capture_forms_data() show.
        QTest::newRow("minus zero is zero") << QByteArray("-0") << integer(0, "0");
        QTest::newRow("leading zeros") << QByteArray("007") << integer(7, "7");
        QTest::newRow("underscores") << QByteArray("1_000_000") << integer(1e6, "1000000");
        QTest::newRow("double underscore") << QByteArray("1__0") << none;
        QTest::newRow("leading underscore") << QByteArray("_1") << none;
        QTest::newRow("trailing underscore") << QByteArray("1_") << none;
        // A double holds about 17 significant digits, so the value is rounded while the text keeps
        // all 30 of them. The capture file is written from the text.
        QTest::newRow("beyond 64 bits keeps its digits")
            << QByteArray("-123456789012345678901234567890")
            << integer(-1.2345678901234568e29, "-123456789012345678901234567890");
        QTest::newRow("fraction") << QByteArray("2.5") << fraction(2.5);
        QTest::newRow("point first") << QByteArray(".5") << fraction(0.5);
        QTest::newRow("point last") << QByteArray("5.") << fraction(5);
        QTest::newRow("exponent") << QByteArray("1e3") << fraction(1000);
        QTest::newRow("negative exponent, capital E") << QByteArray("-25E-2") << fraction(-0.25);
        QTest::newRow("point and exponent") << QByteArray("1.e2") << fraction(100);
        // Underscores may stand between digits in every part of the number: this reads as 10.25e1,
        // which is 102.5.
        QTest::newRow("underscores in a float") << QByteArray("1_0.2_5e0_1") << fraction(102.5);
        QTest::newRow("underscore at the point") << QByteArray("1_.5") << none;
        // The largest double is about 1.8e308. A number beyond it is still accepted as a number,
        // and so is one too small to hold, which becomes zero.
        QTest::newRow("overflow is infinite") << QByteArray("1e400") << fraction(INF);
        QTest::newRow("underflow is zero") << QByteArray("1e-400") << fraction(0);
        QTest::newRow("inf any case") << QByteArray("-InF") << fraction(-INF);
        QTest::newRow("infinity") << QByteArray("+INFINITY") << fraction(INF);
        // By the usual rules a nan is not equal to itself, so this row passes only if the == of
        // PlotValue takes two of them as equal.
        QTest::newRow("nan") << QByteArray("nAn") << fraction(std::nan(""));
        QTest::newRow("bare point") << QByteArray(".") << none;
        QTest::newRow("exponent alone") << QByteArray("e5") << none;
        QTest::newRow("exponent without digits") << QByteArray("1e") << none;
        QTest::newRow("hexadecimal") << QByteArray("0x10") << none;
        QTest::newRow("word") << QByteArray("abc") << none;
        QTest::newRow("empty") << QByteArray("") << none;
        QTest::newRow("sign alone") << QByteArray("-") << none;
        QTest::newRow("inner blank") << QByteArray("1 2") << none;
    }

    void numbers()
    {
        QFETCH(QByteArray, text);
        QFETCH(std::optional<PlotValue>, number);
        const std::optional<PlotValue> parsed = parse_plot_number(text);
        // Comes first because a failed check leaves the test here, and reading a value from an
        // empty optional below would be undefined.
        QCOMPARE(parsed.has_value(), number.has_value());
        if (number) {
            QCOMPARE(parsed->integer, number->integer);
            // 17 significant digits are enough to tell any two doubles apart, so the message shows
            // even a difference in the last bit.
            QVERIFY2(*parsed == *number, qPrintable(QString::number(parsed->value, 'g', 17)));
        }
    }

    // A line counts if it is a parenthesised list from its first byte to its last with at least
    // one number in it. Parts that are no numbers are left out and don't spoil the rest: "(1, 2.5,
    // abc)" gives two values.
    void tuple_lines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<std::optional<PlotTuple>>("tuple");
        const std::optional<PlotTuple> none;
        QTest::newRow("non-numbers skipped")
            << QByteArray("(1, 2.5, abc)")
            << std::optional<PlotTuple>(PlotTuple{{1, "1"}, {2.5, {}}});
        QTest::newRow("blanks around parts")
            << QByteArray("( 12 ,\t-3,0.5 )")
            << std::optional<PlotTuple>(PlotTuple{{12, "12"}, {-3, "-3"}, {0.5, {}}});
        QTest::newRow("one value") << QByteArray("(3)") << std::optional<PlotTuple>(whole({3}));
        QTest::newRow("trailing comma")
            << QByteArray("(3,)") << std::optional<PlotTuple>(whole({3}));
        // Blanks are accepted around the parts but not outside the parentheses, so text before or
        // after the tuple makes it an ordinary line.
        QTest::newRow("blank before") << QByteArray(" (1, 2)") << none;
        QTest::newRow("blank after") << QByteArray("(1, 2) ") << none;
        QTest::newRow("empty tuple") << QByteArray("()") << none;
        // Gives no tuple at all, not an empty one, so nothing would be plotted or captured for it.
        QTest::newRow("no numbers") << QByteArray("(a, b)") << none;
        QTest::newRow("list") << QByteArray("[1, 2]") << none;
        QTest::newRow("prompt before") << QByteArray(">>> (1, 2)") << none;
        QTest::newRow("lone parenthesis") << QByteArray("(") << none;
    }

    void tuple_lines()
    {
        QFETCH(QByteArray, line);
        QFETCH(std::optional<PlotTuple>, tuple);
        QCOMPARE(parse_tuple_line(line), tuple);
    }

    // Floats are written as Python's repr writes them: the shortest text that reads back as the
    // same value, with ".0" if it would otherwise look like an integer. The rows sit on both sides
    // of the two places where the form changes to an exponent, below 0.0001 and from 1e16 up.
    void capture_forms_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("whole float") << 2.0 << QByteArray("2.0");
        QTest::newRow("quarter") << 0.25 << QByteArray("0.25");
        QTest::newRow("negative") << -1.5 << QByteArray("-1.5");
        QTest::newRow("negative zero") << -0.0 << QByteArray("-0.0");
        QTest::newRow("shortest round trip") << 0.1 + 0.2 << QByteArray("0.30000000000000004");
        QTest::newRow("smallest fixed") << 0.0001 << QByteArray("0.0001");
        // The exponent has at least two digits, so it is "-05" and not "-5".
        QTest::newRow("below 0.0001") << 0.00001 << QByteArray("1e-05");
        QTest::newRow("largest fixed") << 1e15 << QByteArray("1000000000000000.0");
        QTest::newRow("1e16") << 1e16 << QByteArray("1e+16");
        QTest::newRow("1.5e16") << 1.5e16 << QByteArray("1.5e+16");
        QTest::newRow("three-digit exponent") << -2.5e-300 << QByteArray("-2.5e-300");
        QTest::newRow("inf") << INF << QByteArray("inf");
        QTest::newRow("minus inf") << -INF << QByteArray("-inf");
        QTest::newRow("nan") << std::nan("") << QByteArray("nan");
    }

    void capture_forms()
    {
        QFETCH(double, value);
        QFETCH(QByteArray, written);
        // Compares texts and not values, so the sign of "-0.0" counts and the nan row needs no
        // special case.
        QCOMPARE(python_float_repr(value), written);
    }

    void capture_row_mixes_forms()
    {
        // The last value has its digits beside it, and the row must use them: written from the
        // double it would be 1.2345678901234568e+29.
        const PlotTuple tuple{
            {1, "1"}, {-2.5, {}}, {1.2345678901234568e29, "123456789012345678901234567890"}};
        QCOMPARE(capture_row(tuple), QByteArray("1,-2.5,123456789012345678901234567890\r\n"));
    }

    void lines_are_bounded()
    {
        PlotterInput input;
        // Ten thousand bytes arrive without a line end. The buffer may exceed the limit by one
        // chunk at the most, so it can't grow for as long as a board sends no line end.
        for (int chunk = 0; chunk < 10; ++chunk) {
            QVERIFY(input.feed(QByteArray(1000, '1')).isEmpty());
            QVERIFY(input.input_buffer.size() <= PlotterInput::MAX_LINE_LENGTH + 1000);
        }
        // The rest of the overlong line is dropped with it; the next line counts.
        QCOMPARE(input.feed("(1)\n(2)\n"), QByteArrayList{"(2)"});
    }

#ifdef TARN_CHARTS
    // A new pane starts at plus and minus 1000. The range then follows the largest size among
    // recent values, sign ignored: small ones pick a step from a table, such as 1, 5 or 10, and
    // above 1000 it doubles. Ranges of 1 and 5 show two decimals, the larger ones here up to ten
    // significant digits.
    void ranges_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<double>("max_y");
        QTest::addColumn<QString>("label_format");
        QTest::newRow("zero") << QList<double>{0} << 1.0 << "%2.2f";
        QTest::newRow("one") << QList<double>{1} << 1.0 << "%2.2f";
        QTest::newRow("one and a half") << QList<double>{1.5} << 5.0 << "%2.2f";
        QTest::newRow("three") << QList<double>{3} << 5.0 << "%2.2f";
        QTest::newRow("seven") << QList<double>{-7} << 10.0 << "%.10g";
        QTest::newRow("thousand") << QList<double>{1000} << 1000.0 << "%.10g";
        QTest::newRow("above a thousand doubles once") << QList<double>{1500} << 2000.0 << "%.10g";
        // Each tuple doubles the range once at most: 1000, 2000, 4000, 8000. After two tuples it
        // would still stand at 4000, below the value.
        QTest::newRow("one doubling per tuple")
            << QList<double>{5000, 5000, 5000} << 8000.0 << "%.10g";
        QTest::newRow("infinite values set no scale") << QList<double>{INF, 3} << 5.0 << "%2.2f";
        // One 1500 and a hundred tens make 101 values, so the large one still counts and the range
        // stays at 2000. The next row adds one more ten, which pushes it out, and the range drops
        // straight to 10.
        QTest::newRow("large value held among the last 101")
            << (QList<double>{1500} + repeated(100, 10)) << 2000.0 << "%.10g";
        QTest::newRow("back to the table once it left")
            << (QList<double>{1500} + repeated(101, 10)) << 10.0 << "%.10g";
        QTest::newRow("back to a thousand")
            << (QList<double>{1500} + repeated(101, 700)) << 1000.0 << "%.10g";
        // Two values of 3000 raise the range to 4000. Once 101 values of 1200 have followed, both
        // have left and the range halves to 2000. It can't fall to 1000, because 1200 would not
        // fit.
        QTest::newRow("halves once the large value left")
            << (QList<double>{3000, 3000} + repeated(101, 1200)) << 2000.0 << "%.10g";
    }

    void ranges()
    {
        QFETCH(QList<double>, values);
        QFETCH(double, max_y);
        QFETCH(QString, label_format);
        PlotterPane pane;
        for (const double value : values)
            pane.add_data({{ value, {} }});
        QCOMPARE(pane.max_y, max_y);
        // The axis stays symmetric about zero even when all values have one sign.
        QCOMPARE(pane.axis_y->min(), -max_y);
        QCOMPARE(pane.axis_y->max(), max_y);
        QCOMPARE(pane.axis_y->labelFormat(), label_format);
    }

    void labels_are_readable_data()
    {
        QTest::addColumn<QList<double>>("values");
        // Patterns of whole labels, each of which some label matches.
        QTest::addColumn<QStringList>("labels");
        // 4095 is just above 4000, so the range goes on to 8000 and the labels fall on its halves.
        QTest::newRow("an ADC reading, 0 to 4095")
            << repeated(20, 4095) << QStringList{"-8000", "-4000", "0", "4000", "8000"};
        QTest::newRow("plus and minus a thousand")
            << QList<double>{1000, -1000} << QStringList{"-1000", "-500", "0", "500", "1000"};
        QTest::newRow("halves of the range") << QList<double>{20} << QStringList{"-12\\.5", "25"};
        // From 1000 it takes 19 doublings to pass 5e8: 1000 * 524288 = 524288000. With one
        // doubling per tuple, 20 tuples are enough.
        QTest::newRow("half a billion written out")
            << repeated(20, 5e8) << QStringList{"524288000", "-262144000"};
        // Needs 90 doublings from 1000, which 200 tuples cover. The patterns leave the digits open
        // and fix only the exponent and the two decimals.
        QTest::newRow("beyond a billion in exponent form")
            << repeated(200, 1e30) << QStringList{"\\d\\.\\d\\de\\+30", "-\\d\\.\\d\\de\\+30"};
    }

    void labels_are_readable()
    {
        QFETCH(QList<double>, values);
        QFETCH(QStringList, labels);
        PlotterPane pane;
        pane.resize(600, 400);
        pane.show();
        // The labels are laid out for a shown window of a known size, so the test waits for it
        // before it adds data.
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        // Each value goes in with its negative, which gives the chart two lines and uses both
        // halves of the axis.
        for (const double value : values)
            pane.add_data({{value, {}}, { -value, {} }});
        // Reads the scene anew at each call. The waiting check below calls it again and again
        // until the event loop has laid the labels out.
        const auto drawn = [&pane] { return drawn_texts(pane); };
        for (const QString &label : labels)
            QTRY_VERIFY2(!drawn().filter(QRegularExpression("^" + label + "$")).isEmpty(),
                         qPrintable(label + " in " + drawn().join(" | ")));
        QVERIFY(pane.axis_x->titleText() == "time" && !pane.axis_x->labelsVisible());
    }

    void starts_with_one_line_of_zeros()
    {
        PlotterPane pane;
        QCOMPARE(pane.objectName(), QString("plotterpane"));
        QCOMPARE(pane.series.size(), std::size_t(1));
        QCOMPARE(pane.axis_x->titleText(), QString("time"));
        QCOMPARE(pane.axis_x->max(), 100.0);
        QCOMPARE(pane.axis_y->min(), -1000.0);
    }

    void closing_frees_the_whole_chart()
    {
        if (heap_in_use() < 0)
            QSKIP("the heap cannot be measured here");
        // The first pane fills Qt's caches of fonts and styles.
        PlotterPane(nullptr).add_data(whole({1, 2}));
        const qint64 before = heap_in_use();
        for (int i = 0; i < 20; ++i)
            PlotterPane(nullptr).add_data(whole({1, 2}));
        // A chart left behind holds some 25 KB for each pane.
        const qint64 grown = heap_in_use() - before;
        // Twenty charts left behind would come to about 500 KB, well over this limit, while small
        // changes elsewhere on the heap stay below it.
        QVERIFY2(grown < 100 * 1024, qPrintable(QString("%1 bytes more").arg(grown)));
    }

    void lines_follow_tuple_length()
    {
        PlotterPane pane;
        pane.add_data(whole({1, 2, 3}));
        QCOMPARE(pane.series.size(), std::size_t(3));
        QCOMPARE(pane.chart->series().size(), 3);
        // A line has 100 points with x from 0 to 99. The newest value stands at 99, and the older
        // ones move one place to the left with each tuple.
        const QVector<QPointF> points = pane.series[2]->pointsVector();
        QCOMPARE(points.size(), 100);
        QCOMPARE(points.first(), QPointF(0, 0));
        QCOMPARE(points.last(), QPointF(99, 3));
        pane.add_data(whole({4, 5}));
        // A shorter tuple takes the surplus line out of the chart.
        QCOMPARE(pane.chart->series().size(), 2);
        QCOMPARE(pane.series[1]->pointsVector().last(), QPointF(99, 5));
        // The 2 of the first tuple has moved from 99 to 98, which shows that the lines that stay
        // keep their history.
        QCOMPARE(pane.series[1]->pointsVector().at(98), QPointF(98, 2));
        // A line that comes back starts again from zeros.
        pane.add_data(whole({6, 7, 8}));
        QCOMPARE(pane.series[2]->pointsVector().at(98), QPointF(98, 0));
        // The tuples are kept in the lengths they came in, so the capture can have rows of
        // different lengths.
        QCOMPARE(pane.raw_data.size(), std::size_t(3));
        QCOMPARE(pane.raw_data[1], whole({4, 5}));
    }

    // Chunks may break a line anywhere, and a tuple is plotted when its LF arrives. The first
    // number is what the last chunk adds, the second the total. They agree in these rows because
    // no earlier chunk completes a line.
    void chunks_data()
    {
        QTest::addColumn<QByteArrayList>("chunks");
        QTest::addColumn<int>("plotted_after_last");
        QTest::addColumn<int>("plotted");
        QTest::newRow("LF in the next chunk") << QByteArrayList{"(1, 2)", "\n"} << 1 << 1;
        QTest::newRow("waiting for the LF") << QByteArrayList{"(1, 2)\r"} << 0 << 0;
        // The second chunk ends the first line and begins another. "(3)" has no LF yet, so one
        // tuple is plotted and not two.
        QTest::newRow("CR and LF in two chunks") << QByteArrayList{"(1, 2)\r", "\n(3)"} << 1 << 1;
        QTest::newRow("several lines in one chunk")
            << QByteArrayList{"(1)\r\n(2)\r\nhello\r\n(3)\r\n"} << 3 << 3;
        QTest::newRow("line split at every place")
            << QByteArrayList{"(", "1", ",", " ", "2", ")", "\r", "\n"} << 1 << 1;
    }

    void chunks()
    {
        QFETCH(QByteArrayList, chunks);
        QFETCH(int, plotted_after_last);
        QFETCH(int, plotted);
        PlotterPane pane;
        // Leaves the last chunk out, so that its effect can be counted on its own. With a single
        // chunk the loop does nothing.
        for (int index = 0; index + 1 < chunks.size(); ++index)
            pane.process_bytes(chunks.at(index));
        const std::size_t before = pane.raw_data.size();
        pane.process_bytes(chunks.last());
        QCOMPARE(int(pane.raw_data.size() - before), plotted_after_last);
        QCOMPARE(int(pane.raw_data.size()), plotted);
    }

    // The limit is on one chunk, not on the sum: the test sends the chunk twice, and two of 1024
    // bytes are still data.
    void flood_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("flooded");
        QTest::newRow("1024 bytes are data") << 1024 << false;
        QTest::newRow("1025 bytes flood") << 1025 << true;
    }

    void flood()
    {
        QFETCH(int, size);
        QFETCH(bool, flooded);
        PlotterPane pane;
        QSignalSpy floods(&pane, &PlotterPane::data_flood);
        const QByteArray line = "(1, 2)\n";
        // Seven bytes a line: 1024 / 7 gives 146 lines or 1022 bytes, and the next line fills the
        // chunk to the exact size with two x. At 1025 there are three.
        QByteArray chunk = line.repeated(size / line.size());
        chunk += QByteArray(size - chunk.size(), 'x');
        pane.process_bytes(chunk);
        QCOMPARE(pane.flooded, flooded);
        QCOMPARE(floods.size(), flooded ? 1 : 0);
        QCOMPARE(pane.raw_data.size(), flooded ? std::size_t(0) : std::size_t(size / line.size()));
        // After a flood the pane must stay deaf. Neither a second large chunk nor a short valid
        // line may raise the signal again or add a tuple.
        pane.process_bytes(chunk);
        pane.process_bytes("(3)\n");
        QCOMPARE(floods.size(), flooded ? 1 : 0);
        QCOMPARE(pane.raw_data.empty(), flooded);
    }

    void closing_writes_the_capture_file()
    {
        testing::Application app;
        // The cast holds as long as the application under test starts in this mode.
        VornelMode &mode = static_cast<VornelMode &>(app.editor->current_mode());
        auto *pane = new PlotterPane;
        app.window.add_plotter(pane, mode.name());
        QCOMPARE(app.window.plotter->windowTitle(), QString("Ostrel Vornel MicroPython Plotter"));
        QCOMPARE(app.window.plotter->features(), QDockWidget::DockWidgetMovable);
        // The test puts the pane into the window itself, so it has to set the mode's flag by hand
        // before it asks the mode to remove the pane.
        mode.plotter = true;
        connect(&app.window, &Window::data_received, pane, &PlotterPane::process_bytes);
        // Rows of different lengths, an integer too large for 64 bits and a nan in one go. The
        // connection is direct within one thread, so the rows are in the pane when the emit
        // returns.
        emit app.window.data_received("(1, 2)\r\n(3, -4.5, 6)\r\n(99999999999999999999, nan)\r\n");
        mode.remove_plotter();
        QVERIFY(!app.window.plotter);
        QVERIFY(!mode.plotter);
        const QDir folder(app.dir.filePath("home/tarn_code/data_capture"));
        const QStringList files = folder.entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY(QRegularExpression("^\\d{8}-\\d{6}\\.csv$").match(files.first()).hasMatch());
        QFile file(folder.filePath(files.first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("1,2\r\n3,-4.5,6\r\n99999999999999999999,nan\r\n"));
    }

    // Closing the pane twice within a second and quitting with it open each
    // keep their own capture file.
    void every_close_keeps_its_capture()
    {
        testing::Application app;
        VornelMode &mode = static_cast<VornelMode &>(app.editor->current_mode());
        const QByteArrayList sent{"(1)\n", "(2)\n", "(3)\n"};
        for (const QByteArray &data : sent) {
            auto *pane = new PlotterPane;
            app.window.add_plotter(pane, mode.name());
            mode.plotter = true;
            pane->process_bytes(data);
            if (data == sent.last()) {
                app.editor->quit();
                // Quitting ends the application's event loop: every later
                // loop returns at once until that loop has run again.
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
                QCoreApplication::exec();
            } else {
                mode.remove_plotter();
            }
            QVERIFY(!app.window.plotter);
        }
        const QDir folder(app.dir.filePath("home/tarn_code/data_capture"));
        QByteArrayList kept;
        for (const QString &name : folder.entryList(QDir::Files, QDir::Name)) {
            // Captures made in the same second would get the same name, so a number after a
            // further hyphen may follow the time.
            QVERIFY2(QRegularExpression("^\\d{8}-\\d{6}(-\\d+)?\\.csv$").match(name).hasMatch(),
                     qPrintable(name));
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            kept << file.readAll();
        }
        // The order of the names need not be the order of closing, so the contents are sorted
        // before they are compared.
        std::sort(kept.begin(), kept.end());
        QCOMPARE(kept, (QByteArrayList{"1\r\n", "2\r\n", "3\r\n"}));
    }

    void unwritable_capture_is_reported()
    {
        testing::Application app;
        VornelMode &mode = static_cast<VornelMode &>(app.editor->current_mode());
        // A plain file takes the place where the capture folder belongs, so the folder can't be
        // made and saving has to fail.
        QFile in_the_way(app.dir.filePath("home/tarn_code/data_capture"));
        QVERIFY(in_the_way.open(QIODevice::WriteOnly));
        in_the_way.close();
        auto *pane = new PlotterPane;
        app.window.add_plotter(pane, mode.name());
        mode.plotter = true;
        pane->process_bytes("(1, 2)\r\n");
        // Set up just before the removal, so that it records the boxes this step shows.
        const testing::MessageRecorder boxes;
        mode.remove_plotter();
        QCOMPARE(boxes.texts, QStringList{"The plotter's data could not be saved."});
        QVERIFY2(boxes.informative_texts.first().contains(
                     QDir::toNativeSeparators(app.dir.filePath("home/tarn_code/data_capture/"))),
                 qPrintable(boxes.informative_texts.first()));
        // The pane closes even though its data could not be saved, and the file in the way must
        // still be there as a file.
        QVERIFY(!app.window.plotter);
        QVERIFY(!mode.plotter);
        QVERIFY(QFileInfo(in_the_way.fileName()).isFile());
    }

    void flood_closes_both_keeping_the_capture()
    {
        testing::Application app;
        VornelMode &mode = static_cast<VornelMode &>(app.editor->current_mode());
        auto *pane = new PlotterPane;
        app.window.add_plotter(pane, mode.name());
        connect(&app.window, &Window::data_received, pane, &PlotterPane::process_bytes);
        // Queued, so that the mode removes the pane from the event loop and not while the pane is
        // still inside process_bytes().
        connect(pane, &PlotterPane::data_flood, &mode, &BaseMode::on_data_flood,
                Qt::QueuedConnection);
        mode.plotter = true;
        mode.apply_button_rule(VornelMode::PortEvent::PaneOpened);
        QVERIFY(mode.timer.isActive());
        QVERIFY(!app.window.button_bar->slot_map.value("files_vornel")->isEnabled());
        const testing::MessageRecorder boxes;
        emit app.window.data_received("(1, 2)\r\n");
        // One byte over the limit. The tuple sent before it was already taken and must reach the
        // capture, while nothing of this chunk may.
        emit app.window.data_received(QByteArray(1025, '1'));
        // The queued call runs only when events are handled, so the test has to wait for the pane
        // to go.
        QTRY_VERIFY(!app.window.plotter);
        QTRY_COMPARE(boxes.texts.size(), 1);
        QVERIFY(!mode.plotter);
        QVERIFY(!mode.timer.isActive());
        QVERIFY(app.window.button_bar->slot_map.value("files_vornel")->isEnabled());
        QVERIFY(app.window.button_bar->slot_map.value("flash_vornel")->isEnabled());
        const QDir folder(app.dir.filePath("home/tarn_code/data_capture"));
        const QStringList files = folder.entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QFile file(folder.filePath(files.first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("1,2\r\n"));
    }

    // At 1366x768 the window takes 1092x614. Whichever pane opens first, the
    // plotter's labels and titles read whole, a notice too, and the REPL
    // shows its lines; side by side they share the width.
    void repl_and_plotter_are_readable_together_data()
    {
        QTest::addColumn<bool>("plotter_first");
        QTest::newRow("plotter first") << true;
        QTest::newRow("REPL first") << false;
    }

    void repl_and_plotter_are_readable_together()
    {
        QFETCH(bool, plotter_first);
        testing::Application app;
        app.window.resize(1092, 614);
        app.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app.window));
        auto *plotter = new PlotterPane;
        auto *repl = new VornelREPLPane(nullptr);
        // The division drops a line that is only partly visible, so just whole lines count.
        const auto repl_lines = [repl] {
            return repl->viewport()->height() / repl->fontMetrics().lineSpacing();
        };
        if (plotter_first) {
            app.window.add_plotter(plotter, "Vornel");
            // Lets the first pane settle before the second comes, so that the test covers a change
            // of a finished layout.
            QTRY_VERIFY2(readable(*plotter), qPrintable(drawn_texts(*plotter).join(" | ")));
            app.window.add_repl(repl, "Vornel");
        } else {
            app.window.add_repl(repl, "Vornel");
            QTRY_VERIFY(repl_lines() >= REPL_MINIMUM_LINES);
            app.window.add_plotter(plotter, "Vornel");
        }
        const auto widths = [&app] {
            return QString("REPL %1 px, plotter %2 px")
                .arg(app.window.repl->width())
                .arg(app.window.plotter->width());
        };
        // The two may differ by a twentieth of the window's width, which is 54 pixels at 1092.
        QTRY_VERIFY2(std::abs(app.window.repl->width() - app.window.plotter->width()) <=
                         app.window.width() / 20,
                     qPrintable(widths()));
        QTRY_VERIFY2(readable(*plotter), qPrintable(drawn_texts(*plotter).join(" | ")));
        QVERIFY2(repl_lines() >= REPL_MINIMUM_LINES, qPrintable(QString::number(repl_lines())));
        // The tabs keep room of their own.
        QVERIFY2(app.window.tabs->height() >= 150,
                 qPrintable(QString::number(app.window.tabs->height())));

        // The notice takes room in the chart as well, so the labels are checked again once its
        // full text is drawn.
        plotter->show_notice("The board was disconnected. Waiting for it to come back...");
        QTRY_VERIFY(drawn_texts(*plotter).contains(
            "The board was disconnected. Waiting for it to come back..."));
        QVERIFY2(readable(*plotter), qPrintable(drawn_texts(*plotter).join(" | ")));
    }
#endif
};

// Starts a full widget application, which the panes and windows need. Without TARN_CHARTS the
// chart tests are not compiled, and what runs is the parsing and writing tests.
QTEST_MAIN(TestPlotterPane)
#include "test_plotter_pane.moc"

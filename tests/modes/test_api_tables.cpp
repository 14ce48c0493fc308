/*
 * Checks two built-in tables of API texts, SHARED_APIS and VORNEL_APIS, against hand-written lists
 * of what they must hold. An entry's text is cut at its line breaks into a first line, the head,
 * and the documentation below it. One group of tests compares the heads with the expected lists in
 * table order, another counts and sorts entries by whether they carry documentation, and the last
 * two look up whole entries and check the form of each line. The expected lists are built without
 * trailing blanks, so heads pass through bare() before they are compared with them. The tests
 * share no state and can run in any order.
 */
#include "modes/api/shared.h"
#include "modes/api/vornel.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QtTest>

#include <array>

using namespace tarn;

namespace {

// One table entry cut into lines. The head keeps its trailing blank if it has one, because several
// tests check that blank. The documentation is empty for an entry that is a head alone.
struct Entry
{
    QString head;
    QStringList documentation;
};

// Works for a table of any length, since the two arrays differ in size and so in type. Table order
// is kept, which the comparisons of whole lists depend on.
template <std::size_t N> QList<Entry> split(const std::array<ApiEntry, N> &table)
{
    QList<Entry> entries;
    for (const ApiEntry &entry : table) {
        // Splitting gives at least one part even for an empty text, so takeFirst() below has a
        // line to take.
        QStringList lines = api_text(entry).split(QLatin1Char('\n'));
        // The order inside the braces matters: a braced list is evaluated from left to right, so
        // takeFirst() has removed the head before the remaining lines are copied as documentation.
        // For "abs(x) \nReturn..." this gives the head "abs(x) " and one line of documentation.
        entries.append({lines.takeFirst(), lines});
    }
    return entries;
}

// The head without the one trailing blank that many heads carry.
QString bare(const QString &head)
{
    // Just one blank goes. A head with two would keep the second and so fail the comparison with
    // the expected list.
    return head.endsWith(QLatin1Char(' ')) ? head.chopped(1) : head;
}

// Puts the prefix before each member as it stands, so the caller's prefix must end in its own dot:
// "os." and "getcwd()" give "os.getcwd()".
QStringList qualified(const QString &prefix, const QStringList &members)
{
    QStringList heads;
    for (const QString &member : members)
        heads << prefix + member;
    return heads;
}

// The 16 colour names in table order. They are expected twice, under display and under Image, so a
// change here moves the counts in the tests by two for each name.
const QStringList COLOURS = QStringLiteral("BLACK WHITE RED LIME BLUE YELLOW CYAN MAGENTA SILVER "
                                           "GRAY MAROON OLIVE GREEN PURPLE TEAL NAVY")
                                .split(QLatin1Char(' '));

// The 65 image names in table order, with the two ALL_ names last. Together with the colours
// counted twice they make the 97 constants that a later test expects: 65 + 16 + 16.
const QStringList IMAGES =
    QStringLiteral("HEART HEART_SMALL HAPPY SMILE SAD CONFUSED ANGRY ASLEEP SURPRISED SILLY "
                   "FABULOUS MEH YES NO CLOCK12 CLOCK11 CLOCK10 CLOCK9 CLOCK8 CLOCK7 CLOCK6 "
                   "CLOCK5 CLOCK4 CLOCK3 CLOCK2 CLOCK1 ARROW_N ARROW_NE ARROW_E ARROW_SE ARROW_S "
                   "ARROW_SW ARROW_W ARROW_NW TRIANGLE TRIANGLE_LEFT CHESSBOARD DIAMOND "
                   "DIAMOND_SMALL SQUARE SQUARE_SMALL RABBIT COW MUSIC_CROTCHET MUSIC_QUAVER "
                   "MUSIC_QUAVERS PITCHFORK XMAS PACMAN TARGET TSHIRT ROLLERSKATE DUCK HOUSE "
                   "TORTOISE BUTTERFLY STICKFIGURE GHOST SWORD GIRAFFE SKULL UMBRELLA SNAKE "
                   "ALL_CLOCKS ALL_ARROWS")
        .split(QLatin1Char(' '));

// The 81 heads of the shared table: 24 string methods, then 57 built-in functions. Order counts,
// and the odd forms are part of the data, such as the colon after "dict()" and the written-out
// backslash in the head of print.
QStringList expected_shared_heads()
{
    return {"find(sub, start, end)",
            "rfind(sub, start, end)",
            "index(sub, start, end)",
            "rindex(sub, start, end)",
            "join(iterable)",
            "split(sep=None, maxsplit=-1)",
            "rsplit(sep=None, maxsplit=-1)",
            "startswith(prefix)",
            "endswith(suffix)",
            "strip(chars)",
            "lstrip(chars)",
            "rstrip(chars)",
            "format(*args, **kwargs)",
            "replace(old, new)",
            "count(sub, start, end)",
            "partition(sep)",
            "rpartition(sep)",
            "lower()",
            "upper()",
            "isspace()",
            "isalpha()",
            "isdigit()",
            "isupper()",
            "islower()",
            "abs(x)",
            "all(iterable)",
            "any(iterable)",
            "bin(x)",
            "bool(x)",
            "bytearray(seq)",
            "bytes(seq)",
            "callable(object)",
            "chr(i)",
            "classmethod(function)",
            "dict():",
            "dir(object)",
            "divmod(a, b)",
            "enumerate(iterable, start=0)",
            "eval(expression, globals=None, locals=None)",
            "exec(object, globals, locals)",
            "filter(function, iterable)",
            "float(x)",
            "frozenset(iterable)",
            "getattr(object, name, default)",
            "globals()",
            "hasattr(object, name)",
            "hash(object)",
            "help(object)",
            "hex(x)",
            "id(object)",
            "int(x, base=10)",
            "isinstance(object, classinfo)",
            "issubclass(class, classinfo)",
            "iter(object)",
            "len(object)",
            "list(iterable)",
            "locals()",
            "map(function, iterable)",
            "max(items)",
            "min(items)",
            "next(iterator)",
            "object()",
            "oct(x)",
            "open(file, mode='rt')",
            "ord(c)",
            "pow(x, y, z)",
            "print(*objects, sep=' ', end='\\n')",
            "range(start, stop, step)",
            "repr(object)",
            "reversed(seq)",
            "round(number, ndigits)",
            "set(iterable)",
            "setattr(object, name, value)",
            "sorted(iterable, key, reverse)",
            "staticmethod(function)",
            "str(object)",
            "sum(iterable, start=0)",
            "super(type, object-or-type)",
            "tuple(iterable)",
            "type(object)",
            "zip(*iterables)"};
}

// Builds the 404 heads of the board table in table order: 292 under pyvornel.board, 31 under
// pyskerry.parts and 81 of the modules after them. Members that repeat from one object to the next
// are written once and given each prefix in turn. The order of the statements is the order of the
// table, so moving one breaks the comparison.
QStringList expected_board_heads()
{
    const QString board = QStringLiteral("pyvornel.board.");
    // Both buttons have the same four members, which gives 8 heads.
    const QStringList button = {"is_pressed()", "was_pressed()", "get_presses()", "get_value()"};
    // Shared by the accelerometer and the gyro. The compass has a list of its own because it adds
    // calibration and heading and lacks set_fs and set_sf.
    const QStringList motion = {"get_x()",      "get_y()",       "get_z()",
                                "get_values()", "set_fs(value)", "set_sf(value)"};
    QStringList heads;
    heads << qualified(board + "button_a.", button) << qualified(board + "button_b.", button);
    heads << qualified(board + "display.",
                       QStringList{"get_pixel(x, y)", "set_pixel(x, y, color)", "clear()",
                                   "show(x, delay=400, wait=True, loop=False, clear=False, "
                                   "color=None)",
                                   "scroll(string, delay=150, wait=True, loop=False, color=None)",
                                   "on()", "off()", "is_on()"} +
                           COLOURS);
    heads << board + "Image(string, color)";
    heads << qualified(
        board + "Image.",
        QStringList{"width()", "height()", "set_pixel(x, y, value)", "set_pixel_color(x, y, color)",
                    "get_pixel(x, y)", "get_pixel_color(x, y, hex=False)", "set_base_color(color)",
                    "shift_left(n)", "shift_right(n)", "shift_up(n)", "shift_down(n)", "copy()"} +
            IMAGES + COLOURS);
    heads << qualified(board + "buzzer.", {"on(sound, duration=-1)", "off()"});
    heads << qualified(board + "temperature.", {"get_value()", "get_celsius()"});
    heads << board + "lightsensor.get_value()";
    heads << qualified(board + "accelerometer.", motion) << qualified(board + "gyro.", motion);
    heads << qualified(board + "compass.",
                       {"get_x()", "get_y()", "get_z()", "get_values()", "calibrate()",
                        "is_calibrated()", "clear_calibration()", "heading()"});
    // Pins that also offer read_analog. Each pin has 7 members and these 8 pins have one more, so
    // the pins give 19 * 7 + 8 = 141 heads.
    const QList<int> analog = {0, 1, 2, 3, 5, 8, 9, 16};
    // The numbers jump from 16 to 19. Pins 17 and 18 must not appear in the table, and the board
    // test checks that separately.
    for (int pin : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 19, 20}) {
        QStringList members = {"write_digital(value)",
                               "read_digital()",
                               "write_analog(value)",
                               "set_analog_period(period, timer=-1)",
                               "set_analog_period_microseconds(period, timer=-1)",
                               "set_analog_hz(hz, timer=-1)",
                               "status()"};
        // The extra member comes last within its pin, after status(), because the comparison goes
        // by position.
        if (analog.contains(pin))
            members << "read_analog(mv=False)";
        heads << qualified(board + QStringLiteral("p%1.").arg(pin), members);
    }

    const QString parts = QStringLiteral("pyskerry.parts.");
    heads << qualified(parts, {"DCMotor(pin)",
                               "DCMotor.cw()",
                               "DCMotor.ccw()",
                               "DCMotor.stop()",
                               "DCMotor.brake()",
                               "DCMotor.power(power)",
                               "Servomotor(pin)",
                               "Servomotor.set_angle(degree)",
                               "Buzzer(pin)",
                               "Buzzer.on(sound, volume=-1, duration=-1)",
                               "Buzzer.off()",
                               "LED(pin)",
                               "LED.on()",
                               "LED.off()",
                               "IRPhotoReflector(pin)",
                               "IRPhotoReflector.get_value()",
                               "LightSensor(pin)",
                               "LightSensor.get_value()",
                               "Temperature(pin)",
                               "Temperature.get_value()",
                               "Temperature.get_celsius()",
                               "SoundSensor(pin)",
                               "SoundSensor.get_value()",
                               "TouchSensor(pin)",
                               "TouchSensor.get_value()",
                               "Accelerometer(pin)",
                               "Accelerometer.configuration(highres, scale)",
                               "Accelerometer.get_x()",
                               "Accelerometer.get_y()",
                               "Accelerometer.get_z()",
                               "Accelerometer.get_values()"});

    heads << qualified("random.", {"getrandbits(n)", "seed(n)", "randint(a, b)", "randrange(stop)",
                                   "choice(seq)", "random()", "uniform(a, b)"});
    // listdir stands here twice, first without and at the end with its argument. Both are
    // expected.
    heads << qualified("os.",
                       {"listdir()", "remove(filename)", "size(filename)", "uname()", "getcwd()",
                        "chdir(path)", "mkdir(path)", "rmdir(path)", "listdir(path='.')"});
    heads << qualified("sys.", {"version", "version_info", "implementation", "platform",
                                "byteorder", "print_exception(ex)"});
    heads << qualified("machine.",
                       {"reset()", "freq()", "Pin(id [, mode, pull])", "Pin.value([x])", "Pin.OUT",
                        "Pin.IN", "Pin.PULL_UP", "Pin.PULL_DOWN", "ADC(pin)", "ADC.read()"});
    heads << qualified("time.",
                       {"sleep(seconds)", "sleep_ms(milliseconds)", "sleep_us(milliseconds)",
                        "ticks_ms()", "ticks_us()", "ticks_diff()", "time()"});
    heads << qualified("network.",
                       {"WLAN(interface_id)", "WLAN.STA_IF", "WLAN.AP_IF",
                        "WLAN.active([ is_active ])", "WLAN.connect(ssid, password)",
                        "WLAN.disconnect()", "WLAN.scan()", "WLAN.status()", "WLAN.isconnected()",
                        "WLAN.ifconfig([ (ip, subnet, gateway, dns) ])"});
    heads << qualified("urequests.",
                       {"get(url, headers={})", "post(url, data=None, json=None, headers={})",
                        "Response()", "Response.text", "Response.json()"});
    heads << qualified("neopixel.", {"NeoPixel(pin, n)", "NeoPixel.write()"});
    heads << qualified("math.",
                       {"sqrt(x)",        "pow(x, y)",   "exp(x)",      "log(x, base=math.e)",
                        "cos(x)",         "sin(x)",      "tan(x)",      "acos(x)",
                        "asin(x)",        "atan(x)",     "atan2(x, y)", "ceil(x)",
                        "copysign(x, y)", "fabs(x)",     "floor(x)",    "fmod(x, y)",
                        "frexp(x)",       "ldexp(x, i)", "modf(x)",     "isfinite(x)",
                        "isinf(x)",       "isnan(x)",    "trunc(x)",    "radians(x)",
                        "degrees(x)"});
    return heads;
}

// Drops the documentation and the trailing blank, leaving a list in the form of the expected ones.
QStringList bare_heads(const QList<Entry> &entries)
{
    QStringList heads;
    for (const Entry &entry : entries)
        heads << bare(entry.head);
    return heads;
}

// Compares element by element so that a failure names the first wrong entry.
void compare_heads(const QStringList &actual, const QStringList &expected)
{
    // Stops at the end of the shorter list, so a missing or extra entry at the end can't cause a
    // read out of range. The length is compared afterwards, which lets a head missing from the
    // middle be reported by its position and not just as a wrong count.
    for (int i = 0; i < qMin(actual.size(), expected.size()); ++i)
        QVERIFY2(actual[i] == expected[i],
                 qPrintable(QStringLiteral("entry %1: \"%2\", expected \"%3\"")
                                .arg(i)
                                .arg(actual[i], expected[i])));
    // Reached when the common part is equal, so a failure here means that one list goes on after
    // the other has ended.
    QCOMPARE(actual.size(), expected.size());
}

} // namespace

class TestApiTables : public QObject
{
    Q_OBJECT

private slots:
    void shared_table_lists_every_head_in_order();
    void board_table_lists_every_head_in_order();
    void documentation_and_constants_are_where_expected();
    void quoted_entries_are_exact_data();
    void quoted_entries_are_exact();
    void entries_are_well_formed();
};

void TestApiTables::shared_table_lists_every_head_in_order()
{
    const QList<Entry> shared = split(SHARED_APIS);
    compare_heads(bare_heads(shared), expected_shared_heads());
    // The comparison above ignores the trailing blank, so it is checked here on the uncut heads:
    // in the shared table each head ends in exactly one blank and has a parenthesis.
    for (const Entry &entry : shared) {
        QVERIFY2(entry.head.endsWith(QLatin1Char(' ')) && !entry.head.endsWith(QLatin1String("  ")),
                 qPrintable(entry.head));
        QVERIFY2(entry.head.contains(QLatin1Char('(')), qPrintable(entry.head));
    }
}

void TestApiTables::board_table_lists_every_head_in_order()
{
    const QStringList heads = bare_heads(split(VORNEL_APIS));
    compare_heads(heads, expected_board_heads());
    // 81 shared entries and 404 of the board. The cast is needed because QCOMPARE wants both sides
    // to have one type and std::array counts in std::size_t.
    QCOMPARE(SHARED_APIS.size() + VORNEL_APIS.size(), std::size_t(485));

    // These counts are fixed numbers and not derived from the expected list, so they catch a slip
    // made in the table and in the list alike. An entry added to either group needs its number
    // changed here too.
    QCOMPARE(heads.filter(QRegularExpression("^pyvornel\\.board\\.")).size(), 292);
    QCOMPARE(heads.filter(QRegularExpression("^pyskerry\\.parts\\.")).size(), 31);
    QCOMPARE(heads.filter(QRegularExpression("^pyvornel\\.board\\.p1[78]\\.")).size(), 0);
    // Both listdir heads are kept, as distinct entries.
    QCOMPARE(heads.filter(QRegularExpression("^os\\.listdir\\(")).size(), 2);
    // A set drops duplicates, so equal sizes prove that no head occurs twice. The two listdir
    // heads pass because their arguments differ.
    QCOMPARE(QSet<QString>(heads.begin(), heads.end()).size(), heads.size());
}

// Sorts the board's 404 entries into 301 with documentation and 103 without. The second group must
// be plain names, since a call without documentation would fail the check for a parenthesis.
// Documented entries without a parenthesis are collected too, so that a new one has to be listed
// here.
void TestApiTables::documentation_and_constants_are_where_expected()
{
    int documented = 0;
    QStringList constants;
    QStringList documented_attributes;
    for (const Entry &entry : split(VORNEL_APIS)) {
        if (entry.documentation.isEmpty()) {
            // Without documentation the head is the whole text, and it must carry no blank at its
            // end. Documented heads may or may not have one.
            QVERIFY2(!entry.head.endsWith(QLatin1Char(' ')), qPrintable(entry.head));
            QVERIFY2(!entry.head.contains(QLatin1Char('(')), qPrintable(entry.head));
            constants << entry.head;
            continue;
        }
        ++documented;
        if (!entry.head.contains(QLatin1Char('(')))
            documented_attributes << bare(entry.head);
    }
    QCOMPARE(documented, 301);
    QCOMPARE(constants.size(), 103);
    QCOMPARE(
        constants.filter(QRegularExpression("^pyvornel\\.board\\.(display|Image)\\.[A-Z]")).size(),
        97);
    // Relies on table order: the 97 colours and images come first, so what follows them is the six
    // constants of machine and network, 97 + 6 = 103.
    QCOMPARE(constants.mid(97),
             (QStringList{"machine.Pin.OUT", "machine.Pin.IN", "machine.Pin.PULL_UP",
                          "machine.Pin.PULL_DOWN", "network.WLAN.STA_IF", "network.WLAN.AP_IF"}));
    QCOMPARE(documented_attributes,
             (QStringList{"sys.version", "sys.version_info", "sys.implementation", "sys.platform",
                          "sys.byteorder", "urequests.Response.text"}));
}

// Whole entries written out by hand, one for each form an entry can take. The blank before the
// line break is part of the data, so an editor that trims it would make a row fail.
void TestApiTables::quoted_entries_are_exact_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("string method") << "startswith(prefix) \n"
                                      "Returns True if the string starts with 'prefix'.";
    QTest::newRow("built-in function") << "abs(x) \nReturn the absolute value of the number 'x'.";
    QTest::newRow("dict keeps its colon") << "dict(): \nCreate a new dictionary object.";
    // This head ends directly at the line break, unlike the next row, which shows that the blank
    // is not added to every documented head.
    QTest::newRow("display head without blank") << "pyvornel.board.display.on()\n"
                                                   "Turn on the display.";
    QTest::newRow("button head with blank")
        << "pyvornel.board.button_a.is_pressed() \n"
           "If button A is pressed down, is_pressed() is True, else False.";
    QTest::newRow("analog pin reading range")
        << "pyvornel.board.p16.read_analog(mv=False) \n"
           "Reads the voltage on pin p16 as a number between 0 (meaning 0v) and 4095\n"
           "(meaning 3.3v). With mv=True the reading is given in millivolts instead.";
    QTest::newRow("motor connectors")
        << "pyskerry.parts.DCMotor(pin) \n"
           "Creates a DC motor of the robot kit. 'pin' is the connector it is\n"
           "plugged into: 'M1' or 'M2'.";
    // The doubled backslash in the source is a backslash and an n in the text, not a line break. A
    // real break there would cut the head in two when the entry is split.
    QTest::newRow("backslash written out")
        << "print(*objects, sep=' ', end='\\n') \n"
           "Print the 'objects', separated by 'sep' and followed by 'end'.\n"
           "By default they are separated by a blank and followed by a new line.";
    // The lookup compares full texts, so this row also proves that no documentation follows the
    // name.
    QTest::newRow("colour constant is head only") << "pyvornel.board.display.BLACK";
    QTest::newRow("image constant is head only") << "pyvornel.board.Image.ALL_ARROWS";
}

void TestApiTables::quoted_entries_are_exact()
{
    QFETCH(QString, entry);
    // Both tables go into one list, so a row doesn't say which of the two holds its entry.
    QStringList all;
    append_api_texts(all, SHARED_APIS);
    append_api_texts(all, VORNEL_APIS);
    QVERIFY2(all.contains(entry), qPrintable(entry));
}

// Checks form and not content, so it also guards entries that no other test quotes.
void TestApiTables::entries_are_well_formed()
{
    const auto check = [](const QList<Entry> &entries, int most_lines) {
        for (const Entry &entry : entries) {
            const QString head = bare(entry.head);
            // With one trailing blank removed, the head must have no blank left at either end and
            // must not be empty.
            QVERIFY2(!head.trimmed().isEmpty() && head == head.trimmed(), qPrintable(entry.head));
            // Heads can nest parentheses, as in the one for WLAN.ifconfig, so they are counted and
            // not just looked for.
            QCOMPARE(head.count(QLatin1Char('(')), head.count(QLatin1Char(')')));
            // A head with a parenthesis must end in one, and "):" is let through for the sake of
            // "dict():". A head without any is a plain name and passes.
            QVERIFY2(!head.contains(QLatin1Char('(')) || head.endsWith(QLatin1Char(')')) ||
                         head.endsWith(QLatin1String("):")),
                     qPrintable(entry.head));
            QVERIFY2(entry.documentation.size() <= most_lines, qPrintable(entry.head));
            // An empty line fails as well, so an entry can't end in a line break: the split would
            // leave an empty last line. The separate look for tabs is for those inside a line,
            // which trimming doesn't reach.
            for (const QString &line : entry.documentation)
                QVERIFY2(!line.trimmed().isEmpty() && line == line.trimmed() &&
                             !line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\t')),
                         qPrintable(entry.head + QLatin1String(": ") + line));
        }
    };
    // The number is the most documentation lines an entry of that table may have, not counting the
    // head.
    check(split(SHARED_APIS), 6);
    check(split(VORNEL_APIS), 11);
    // Head-only entries are allowed in the board table but not in the shared one.
    for (const Entry &entry : split(SHARED_APIS))
        QVERIFY2(!entry.documentation.isEmpty(), qPrintable(entry.head));
}

// Runs with a core application and no GUI, so this test needs no display.
QTEST_GUILESS_MAIN(TestApiTables)
#include "test_api_tables.moc"

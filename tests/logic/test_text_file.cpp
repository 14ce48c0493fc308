/*
 * Checks how text files are read and saved: looking up an encoding by name, converting strictly,
 * finding the encoding and line ends of a file, and writing the result to disk. Reading goes from
 * bytes through sniff_encoding and decode_content to text with LF ends plus the newline to save
 * with. Saving goes back through the declaration in the first line of the text and the rules for
 * trailing blanks. The later tests make the disk fail or restrict it, and expect a failed save to
 * leave the old content and no extra file. Tests on files work in temporary folders of their own,
 * while one log file is emptied before each test.
 */
#include "files.h"
#include "log.h"
#include "logic/codecs.h"
#include "logic/text_file.h"
#include "paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using tarn::DecodedText;

using tarn::testing::FileSizeLimit;
using tarn::testing::write_file;

namespace {

// A byte string literal with any NUL bytes it holds.
template <int N> QByteArray raw(const char (&literal)[N])
{
    // N includes the NUL that ends the literal, hence N - 1. Passing the length keeps inner NULs:
    // a, NUL, b has N = 4 and gives 3 bytes, where a plain conversion from a C string would stop
    // after a.
    return QByteArray(literal, N - 1);
}

// The platform's separator, written out rather than taken from the code under test.
#ifdef Q_OS_WIN
const QString PLATFORM = QStringLiteral("\r\n");
#else
const QString PLATFORM = QStringLiteral("\n");
#endif

// The marker text returned on failure keeps a file that cannot be opened distinct from an empty
// one in comparisons.
QByteArray read_bytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

mode_t permission_bits(const QString &path)
{
    struct stat status;
    if (stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    // The mask drops the file type and keeps the nine access bits plus the set-user, set-group and
    // sticky bits: 0100751 becomes 0751. A failed stat gives 0.
    return status.st_mode & 07777;
}

QStringList folder_entries(const QString &path)
{
    // Hidden and System are needed to see leftovers with a leading dot, as well as pipes and links
    // without a target. The default order by name lets two listings be compared directly.
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                QDir::NoDotAndDotDot);
}

struct stat status_of(const QString &path)
{
    // The word struct is required because a function named stat hides the type. Starting from
    // zeros makes the result defined even if the call below fails.
    struct stat status
    {
    };
    stat(QFile::encodeName(path).constData(), &status);
    return status;
}

// Data locations in a temporary folder (the cache folder is its "log") until
// it goes out of scope.
class ScopedLocations
{
public:
    // Copies the whole set of locations and changes one of them. Declare it after the
    // QTemporaryDir: it is then destroyed first, and the locations are back before the folder
    // disappears. The log folder is not created here; some tests make it, others leave that to the
    // save.
    explicit ScopedLocations(const QTemporaryDir &dir) : m_saved(tarn::data_locations())
    {
        tarn::DataLocations locations = m_saved;
        locations.log_dir = dir.filePath("log");
        tarn::set_data_locations(locations);
    }
    ~ScopedLocations() { tarn::set_data_locations(m_saved); }

private:
    tarn::DataLocations m_saved;
};

// Sets an environment variable until it goes out of scope.
class ScopedVariable
{
public:
    // Stores the pointer to the name, not a copy, so the name must outlive the object, as a
    // literal does. The old state is read in the initialisers, before the body overwrites it.
    ScopedVariable(const char *name, const QByteArray &value)
        : m_name(name), m_was_set(qEnvironmentVariableIsSet(name)), m_saved(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedVariable()
    {
        // qgetenv gives empty bytes both for an empty variable and for one that is not set, so the
        // flag decides whether to write the old value back or remove the variable.
        if (m_was_set)
            qputenv(m_name, m_saved);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_was_set;
    QByteArray m_saved;
};

} // namespace

class TestTextFile : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object and is therefore shared by all the tests, which is why init
    // has to remove the old log.
    QTemporaryDir m_log_folder;

    QStringList logged_lines() const
    {
        // Skipping empty parts drops the piece after the last line end, which would otherwise
        // count as a line.
        return QString::fromUtf8(read_bytes(m_log_folder.filePath("tarn.log")))
            .split('\n', Qt::SkipEmptyParts);
    }

private slots:
    // Qt Test runs this before each test function and each data row. The old file goes before the
    // new one is attached, so a test sees only its own lines.
    void init()
    {
        QFile::remove(m_log_folder.filePath("tarn.log"));
        tarn::log::attach_file(m_log_folder.filePath("tarn.log"));
    }
    // Runs even after a failed check, so the log is detached before the next init removes the
    // file.
    void cleanup() { tarn::log::detach_file(); }

    // Maps names as people write them to the one name the registry uses; an empty codec means that
    // the lookup must fail. Case does not matter, and runs of blanks, hyphens and underscores act
    // as a single separator.
    void registry_names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("codec");
        QTest::newRow("utf-8") << "utf-8"
                               << "utf_8";
        QTest::newRow("upper case without hyphen") << "UTF8"
                                                   << "utf_8";
        QTest::newRow("short alias") << "U8"
                                     << "utf_8";
        QTest::newRow("blanks and runs of punctuation") << " Utf -- 8 "
                                                        << "utf_8";
        QTest::newRow("utf-8-sig") << "utf-8-sig"
                                   << "utf_8_sig";
        QTest::newRow("utf-16") << "UTF-16"
                                << "utf_16";
        QTest::newRow("latin-1") << "latin-1"
                                 << "latin_1";
        QTest::newRow("latin1") << "Latin1"
                                << "latin_1";
        QTest::newRow("iso-8859-1 with a blank") << "ISO 8859-1"
                                                 << "latin_1";
        QTest::newRow("iso8859_1") << "iso8859_1"
                                   << "latin_1";
        QTest::newRow("windows-1252") << "windows-1252"
                                      << "cp1252";
        QTest::newRow("cp1252") << "CP1252"
                                << "cp1252";
        QTest::newRow("us-ascii") << "US-ASCII"
                                  << "ascii";
        QTest::newRow("C library name of ASCII") << "ANSI_X3.4-1968"
                                                 << "ascii";
        QTest::newRow("dotted alias") << "iso_646.irv:1991"
                                      << "ascii";
        // This alias leads to cp932 and not to shift_jis. The two differ in the characters they
        // hold, as the rows on NEC row 13 further down show.
        QTest::newRow("ms_kanji") << "MS_Kanji"
                                  << "cp932";
        QTest::newRow("shift-jis") << "Shift-JIS"
                                   << "shift_jis";
        QTest::newRow("sjis") << "sjis"
                              << "shift_jis";
        QTest::newRow("euc-jp") << "EUC_JP"
                                << "euc_jp";
        QTest::newRow("iso-8859-15") << "ISO-8859-15"
                                     << "iso8859_15";
        QTest::newRow("koi8-r") << "KOI8-R"
                                << "koi8_r";
        QTest::newRow("gb2312 as the C library names it") << "EUC-CN"
                                                          << "gb2312";
        // Python has codecs by this and the next three names, but they turn bytes into bytes or
        // text into text. They are no character encodings, so a declaration must not select them.
        QTest::newRow("byte codec base64") << "base64"
                                           << "";
        QTest::newRow("byte codec zlib") << "zlib"
                                         << "";
        QTest::newRow("text transform rot13") << "rot13"
                                              << "";
        QTest::newRow("byte codec hex") << "hex"
                                        << "";
        QTest::newRow("unknown") << "foobar"
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
        // A dot is not one of the interchangeable separators. The aliases above that contain dots
        // match because the dot is part of them.
        QTest::newRow("dot inside a canonical name") << "utf.8"
                                                     << "";
    }

    void registry_names()
    {
        QFETCH(QString, name);
        QFETCH(QString, codec);
        const std::optional<tarn::TextCodec> found = tarn::find_text_codec(name);
        // A lookup that finds nothing becomes a null string, which compares equal to the empty one
        // in the table.
        QCOMPARE(found ? found->name() : QString(), codec);
    }

    void every_registry_codec_converts()
    {
        const QStringList names =
            QStringLiteral(
                "utf_8 utf_8_sig utf_16 utf_16_le utf_16_be utf_32 utf_32_le utf_32_be latin_1 "
                "ascii "
                "utf_7 cp1250 cp1251 cp1252 cp1253 cp1254 cp1255 cp1256 cp1257 cp1258 iso8859_2 "
                "iso8859_3 iso8859_4 iso8859_5 iso8859_6 iso8859_7 iso8859_8 iso8859_9 iso8859_10 "
                "iso8859_11 iso8859_13 iso8859_14 iso8859_15 iso8859_16 cp437 cp737 cp775 cp850 "
                "cp852 "
                "cp855 cp856 cp857 cp858 cp860 cp861 cp862 cp863 cp864 cp865 cp866 cp869 cp874 "
                "cp1125 "
                "cp037 cp273 cp424 cp500 cp875 cp1026 cp1140 koi8_r koi8_t koi8_u kz1048 ptcp154 "
                "mac_cyrillic mac_iceland mac_latin2 mac_roman hp_roman8 tis_620 cp932 shift_jis "
                "shift_jis_2004 shift_jisx0213 euc_jp euc_jis_2004 euc_jisx0213 iso2022_jp "
                "iso2022_jp_2 iso2022_jp_3 iso2022_kr euc_kr cp949 johab gb2312 gbk gb18030 big5 "
                "big5hkscs cp950")
                .split(' ');
        // The result is compared after a round trip, not as bytes, because the bytes differ
        // widely: the EBCDIC pages such as cp037 place letters elsewhere than ASCII does, and
        // utf_16 adds a mark. The name is attached to the checks so that a failure tells which
        // codec it was.
        for (const QString &name : names) {
            const std::optional<tarn::TextCodec> codec = tarn::find_text_codec(name);
            QVERIFY2(codec, qPrintable(name));
            const tarn::EncodedText encoded = codec->encode("Az");
            QVERIFY2(encoded.ok(), qPrintable(name));
            QCOMPARE(codec->decode(encoded.bytes), std::optional<QString>("Az"));
        }
    }

    // Strict means that one bad byte makes the whole conversion fail; nothing is replaced or
    // skipped. Rows with valid false leave the text empty, and it is not compared.
    void strict_decoding_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("text");
        QTest::newRow("utf-8") << "utf-8" << raw("caf\xC3\xA9") << true << "caf\u00E9";
        QTest::newRow("utf-8 four bytes")
            << "utf-8" << raw("\xF0\x9F\x98\x80") << true << QStringLiteral("\U0001F600");
        QTest::newRow("utf-8 keeps NUL")
            << "utf-8" << raw("a\0b") << true << QString::fromLatin1("a\0b", 3);
        // The plain codec treats the mark as an ordinary character, U+FEFF, and utf-8-sig below
        // removes exactly one. The literal is split because a hex escape takes in every hex digit
        // after it, so the letter a would otherwise join \xBF.
        QTest::newRow("utf-8 keeps a mark") << "utf-8"
                                            << raw("\xEF\xBB\xBF"
                                                   "a")
                                            << true << QStringLiteral("\uFEFFa");
        QTest::newRow("utf-8 keeps two marks") << "utf-8"
                                               << raw("\xEF\xBB\xBF\xEF\xBB\xBF"
                                                      "a")
                                               << true << QStringLiteral("\uFEFF\uFEFFa");
        // The input may hold U+FFFD itself, so a decoder cannot recognise errors by looking for
        // that character in its output.
        QTest::newRow("utf-8 genuine replacement character")
            << "utf-8" << raw("a\xEF\xBF\xBD") << true << QStringLiteral("a\uFFFD");
        // C0 80 spells NUL in two bytes where one is enough. The next two rows encode U+D800, a
        // surrogate, and U+110000, one past the last code point. All of them have the bit pattern
        // of UTF-8 and are still invalid.
        QTest::newRow("utf-8 overlong") << "utf-8" << raw("\xC0\x80") << false << "";
        QTest::newRow("utf-8 surrogate") << "utf-8" << raw("\xED\xA0\x80") << false << "";
        QTest::newRow("utf-8 above U+10FFFF") << "utf-8" << raw("\xF4\x90\x80\x80") << false << "";
        // E2 82 are the first two of the three bytes of the euro sign, so the input ends in the
        // middle of a character.
        QTest::newRow("utf-8 cut off") << "utf-8" << raw("a\xE2\x82") << false << "";
        QTest::newRow("utf-8 stray continuation") << "utf-8" << raw("a\x80") << false << "";
        QTest::newRow("utf-8 Latin-1 byte") << "utf-8" << raw("caf\xE9!") << false << "";
        QTest::newRow("utf-8-sig drops one mark") << "utf-8-sig"
                                                  << raw("\xEF\xBB\xBF\xEF\xBB\xBF"
                                                         "a")
                                                  << true << QStringLiteral("\uFEFFa");
        QTest::newRow("utf-8-sig without mark") << "utf-8-sig" << raw("a") << true << "a";
        QTest::newRow("utf-16 little-endian mark") << "utf-16"
                                                   << raw("\xFF\xFE"
                                                          "a\0")
                                                   << true << "a";
        QTest::newRow("utf-16 big-endian mark") << "utf-16" << raw("\xFE\xFF\0a") << true << "a";
        // After the mark come three bytes: one whole unit for a, and half of another.
        QTest::newRow("utf-16 odd length") << "utf-16"
                                           << raw("\xFF\xFE"
                                                  "a\0b")
                                           << false << "";
        // The bytes 00 D8 are U+D800 in little-endian order. The letter a follows instead of the
        // second half of a pair, so the text is refused.
        QTest::newRow("utf-16 lone surrogate") << "utf-16"
                                               << raw("\xFF\xFE\x00\xD8"
                                                      "a\0")
                                               << false << "";
        // With the byte order fixed by the name, the codec does not look for a mark, and FE FF
        // stays in the text as U+FEFF.
        QTest::newRow("utf-16-be keeps a mark")
            << "utf-16-be" << raw("\xFE\xFF\0a") << true << QStringLiteral("\uFEFFa");
        QTest::newRow("utf-32 mark") << "utf-32" << raw("\xFF\xFE\0\0a\0\0\0") << true << "a";
        // Read in little-endian order these four bytes are 0x00110000, just above the limit of
        // U+10FFFF.
        QTest::newRow("utf-32 above U+10FFFF") << "utf-32-le" << raw("\0\0\x11\0") << false << "";
        // Each byte is the code point of the same number, so this codec cannot fail on reading;
        // that includes 0x85, a control character.
        QTest::newRow("latin-1 takes every byte")
            << "latin-1" << raw("\x85\xFF") << true << "\u0085\u00FF";
        QTest::newRow("ascii high byte") << "ascii" << raw("a\x80") << false << "";
        QTest::newRow("cp1252 euro") << "cp1252" << raw("\x80") << true << "\u20AC";
        QTest::newRow("cp1252 undefined byte") << "cp1252" << raw("a\x81") << false << "";
        QTest::newRow("shift_jis") << "shift_jis" << raw("\x82\xA0") << true << "\u3042";
        QTest::newRow("shift_jis cut off") << "shift_jis" << raw("a\x82") << false << "";
        QTest::newRow("shift_jis lacks NEC row 13")
            << "shift_jis" << raw("\x87\x40") << false << "";
        QTest::newRow("cp932 has NEC row 13") << "cp932" << raw("\x87\x40") << true << "\u2460";
        QTest::newRow("euc-jp") << "euc-jp" << raw("\xA4\xA2") << true << "\u3042";
        // ESC $ B switches to two-byte characters, the bytes 24 22 are one of them, and ESC ( B
        // switches back to ASCII.
        QTest::newRow("iso-2022-jp") << "iso-2022-jp" << raw("\x1B$B$\"\x1B(B") << true << "\u3042";
    }

    void strict_decoding()
    {
        QFETCH(QString, codec);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QFETCH(QString, text);
        // The lookup is dereferenced without a check, so each name in the table has to be one that
        // the registry knows.
        const std::optional<QString> decoded = tarn::find_text_codec(codec)->decode(bytes);
        QCOMPARE(bool(decoded), valid);
        if (valid)
            QCOMPARE(*decoded, text);
    }

    void strict_encoding_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("unencodable_at");
        QTest::newRow("utf-8") << "utf-8"
                               << "caf\u00E9" << raw("caf\xC3\xA9") << -1;
        // C++ does not allow a surrogate as an escape in a literal, so it is appended as a QChar.
        QTest::newRow("utf-8 lone surrogate")
            << "utf-8" << QString(QStringLiteral("a")) + QChar(0xD800) << QByteArray() << 1;
        QTest::newRow("utf-8-sig writes a mark") << "utf-8-sig"
                                                 << "a"
                                                 << raw("\xEF\xBB\xBF"
                                                        "a")
                                                 << -1;
        QTest::newRow("utf-16 writes a mark") << "utf-16"
                                              << "a"
                                              << raw("\xFF\xFE"
                                                     "a\0")
                                              << -1;
        QTest::newRow("utf-16-be") << "utf-16-be"
                                   << "a" << raw("\0a") << -1;
        QTest::newRow("latin-1") << "latin-1"
                                 << "\u00E9\u0085" << raw("\xE9\x85") << -1;
        QTest::newRow("latin-1 euro") << "latin-1"
                                      << "a\u00E9\u20AC" << QByteArray() << 2;
        // The character takes two UTF-16 units, at 1 and 2, and the first of them is reported.
        QTest::newRow("latin-1 outside the BMP")
            << "latin-1" << QStringLiteral("a\U0001F600") << QByteArray() << 1;
        QTest::newRow("ascii") << "ascii"
                               << "a\u00E9" << QByteArray() << 1;
        QTest::newRow("cp1252 euro") << "cp1252"
                                     << "\u20AC" << raw("\x80") << -1;
        QTest::newRow("cp1252 a-macron") << "cp1252"
                                         << "ab\u0101" << QByteArray() << 2;
        QTest::newRow("shift_jis") << "shift_jis"
                                   << "\u3042" << raw("\x82\xA0") << -1;
        // The closing escape matters: without it, any text added after these bytes would be read
        // as Japanese.
        QTest::newRow("iso-2022-jp returns to ASCII") << "iso-2022-jp"
                                                      << "\u3042" << raw("\x1B$B$\"\x1B(B") << -1;
    }

    void strict_encoding()
    {
        QFETCH(QString, codec);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(int, unencodable_at);
        const tarn::EncodedText encoded = tarn::find_text_codec(codec)->encode(text);
        QCOMPARE(encoded.unencodable_at, unencodable_at);
        // The bytes are compared only on success; the empty arrays in the failing rows are
        // placeholders.
        if (encoded.ok())
            QCOMPARE(encoded.bytes, bytes);
    }

    // An empty encoding means that nothing was found. The locale is passed in, because the first
    // line is decoded with it before the declaration is looked for.
    void sniff_encoding_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("encoding");
        // A mark outranks the declaration: the bytes start with one, so latin-1 is not even
        // considered.
        QTest::newRow("utf-8 mark before a declaration")
            << raw("\xEF\xBB\xBF# coding: latin-1\n") << "UTF-8"
            << "utf-8-sig";
        QTest::newRow("utf-16 big-endian mark") << raw("\xFE\xFF\0a") << "UTF-8"
                                                << "utf-16";
        QTest::newRow("utf-16 little-endian mark") << raw("\xFF\xFE"
                                                          "a\0")
                                                   << "UTF-8"
                                                   << "utf-16";
        // The four-byte mark starts with the same FF FE as the one for UTF-16, and the shorter one
        // wins.
        QTest::newRow("utf-32 mark reads as utf-16") << raw("\xFF\xFE\0\0a\0\0\0") << "UTF-8"
                                                     << "utf-16";
        QTest::newRow("emacs") << raw("# -*- coding: latin-1 -*-\nx\n") << "UTF-8"
                               << "latin-1";
        QTest::newRow("vim") << raw("# vim: set fileencoding=utf-8 :\n") << "UTF-8"
                             << "utf-8";
        QTest::newRow("blanks and form feed before #") << raw(" \t\f#coding=cp1252\n") << "UTF-8"
                                                       << "cp1252";
        // The name is returned as written, neither lowered nor looked up. It ends at the blank,
        // and the next row shows that dots, hyphens, underscores and digits belong to it while an
        // exclamation mark does not.
        QTest::newRow("name as written") << raw("# coding:\t Shift_JIS please") << "UTF-8"
                                         << "Shift_JIS";
        QTest::newRow("name ends at another character") << raw("# coding: x.y-z_9!") << "UTF-8"
                                                        << "x.y-z_9";
        QTest::newRow("CR is not part of the name") << raw("# coding: latin-1\r\n") << "UTF-8"
                                                    << "latin-1";
        // The first coding is followed by a semicolon, which cannot start a name, so the search
        // goes on along the same line.
        QTest::newRow("a later coding when the first names nothing")
            << raw("# coding: ; coding: latin-1\n") << "UTF-8"
            << "latin-1";
        // Only the first line counts, although Python itself also accepts a declaration on the
        // second. The save test further down relies on the same rule, so reading and writing
        // agree.
        QTest::newRow("declaration on the second line")
            << raw("#!/usr/bin/env python\n# coding: latin-1\n") << "UTF-8"
            << "";
        QTest::newRow("not a comment") << raw("x = 1  # coding: latin-1\n") << "UTF-8"
                                       << "";
        QTest::newRow("coding without : or =") << raw("# coding latin-1\n") << "UTF-8"
                                               << "";
        QTest::newRow("name on the next line") << raw("# coding:\nlatin-1\n") << "UTF-8"
                                               << "";
        // E9 followed by a blank is not valid UTF-8, so the line cannot be decoded and the
        // declaration stays unseen. With the same bytes in a Western locale, the next row finds
        // it.
        QTest::newRow("first line not valid in the locale encoding")
            << raw("# caf\xE9 coding: latin-1\n") << "UTF-8"
            << "";
        QTest::newRow("first line valid in a Western locale")
            << raw("# caf\xE9 coding: latin-1\n") << "ISO-8859-1"
            << "latin-1";
    }

    void sniff_encoding()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, locale);
        QFETCH(QString, encoding);
        QCOMPARE(tarn::sniff_encoding(content, locale).value_or(QString()), encoding);
    }

    void sniff_encoding_of_a_file()
    {
        QTemporaryDir dir;
        // The byte on the second line is not valid UTF-8 and must not get in the way of the
        // declaration above it.
        write_file(dir.filePath("a.py"), "# coding: cp1252\n\x80\n");
        QCOMPARE(tarn::sniff_encoding(dir.filePath("a.py")), std::optional<QString>("cp1252"));
        QVERIFY_EXCEPTION_THROWN(tarn::sniff_encoding(dir.filePath("missing.py")), tarn::FileError);
    }

    // The text expected here has LF in place of each CR LF, and the newline column holds the
    // convention that the file is to be saved with.
    void decode_content_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("newline");
        QTest::newRow("utf-8 mark is dropped") << raw("\xEF\xBB\xBFx = '\xC3\xA9'\n") << "UTF-8"
                                               << "x = '\u00E9'\n"
                                               << "\n";
        QTest::newRow("utf-16 little-endian with CR LF") << raw("\xFF\xFE"
                                                                "a\0\r\0\n\0b\0\r\0\n\0")
                                                         << "UTF-8"
                                                         << "a\nb\n"
                                                         << "\r\n";
        QTest::newRow("utf-16 big-endian") << raw("\xFE\xFF\0a\0\n") << "UTF-8"
                                           << "a\n"
                                           << "\n";
        QTest::newRow("declared latin-1") << raw("# coding: latin-1\nx = '\xE9'\n") << "UTF-8"
                                          << "# coding: latin-1\nx = '\u00E9'\n"
                                          << "\n";
        // C3 A9 would be one character in UTF-8, but a known declaration is followed to the letter
        // and gives two.
        QTest::newRow("declared latin-1 is the only candidate")
            << raw("# coding: latin-1\n\xC3\xA9\n") << "UTF-8"
            << "# coding: latin-1\n\u00C3\u00A9\n"
            << "\n";
        // E9 before a line end is not valid UTF-8, so this text can only come from the encoding of
        // the locale.
        QTest::newRow("undeclared latin-1 in a latin-1 locale") << raw("caf\xE9\n") << "ISO-8859-1"
                                                                << "caf\u00E9\n"
                                                                << "\n";
        QTest::newRow("undeclared cp1252 in a cp1252 locale") << raw("\x80 caf\xE9\n") << "cp1252"
                                                              << "\u20AC caf\u00E9\n"
                                                              << "\n";
        // A declaration that names no text codec is passed over, and the content is read as if it
        // had none.
        QTest::newRow("unknown declaration falls back to utf-8")
            << raw("# coding: foobar\n\xC3\xA9\n") << "UTF-8"
            << "# coding: foobar\n\u00E9\n"
            << "\n";
        QTest::newRow("byte codec declaration falls back to utf-8")
            << raw("# coding: base64\nabc\n") << "UTF-8"
            << "# coding: base64\nabc\n"
            << "\n";
        // If the declaration can be read one byte per character, the file is not in UTF-16.
        // Following it would turn the content into nonsense or an error, so it is treated as
        // invalid.
        QTest::newRow("declared utf-16 is invalid: utf-8")
            << raw("# coding: utf-16\nx = '\xC3\xA9'\n") << "UTF-8"
            << "# coding: utf-16\nx = '\u00E9'\n"
            << "\n";
        QTest::newRow("declared utf-32 is invalid: utf-8")
            << raw("# -*- coding: utf_32_be -*-\nx = 1\n") << "UTF-8"
            << "# -*- coding: utf_32_be -*-\nx = 1\n"
            << "\n";
        // The explicit length of 4 carries the NUL into the expected text, where a plain literal
        // would end after a.
        QTest::newRow("NUL bytes")
            << raw("a\0b\n") << "UTF-8" << QString::fromLatin1("a\0b\n", 4) << "\n";
        // A CR without LF is kept in the text when reading; it becomes a line end only on saving.
        // It does not count towards the newline either.
        QTest::newRow("CR LF becomes LF, a lone CR stays") << raw("a\r\nb\rc\r\n") << "UTF-8"
                                                           << "a\nb\rc\n"
                                                           << "\r\n";
        QTest::newRow("empty file") << QByteArray() << "UTF-8"
                                    << "" << PLATFORM;
    }

    void decode_content()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QString, newline);
        const DecodedText decoded = tarn::decode_content(content, locale);
        QCOMPARE(decoded.text, text);
        QCOMPARE(decoded.newline, newline);
    }

    // Each row must throw rather than return text with replacement characters, because saving such
    // text would destroy the original bytes.
    void undecodable_content_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("locale");
        QTest::newRow("undeclared latin-1 in a utf-8 locale") << raw("caf\xE9\n") << "UTF-8";
        QTest::newRow("declaration on the second line")
            << raw("#!/usr/bin/env python\n# coding: latin-1\ncaf\xE9\n") << "UTF-8";
        // The mark settles on utf-16, and content that then proves invalid is not tried in another
        // encoding.
        QTest::newRow("utf-16 with an odd byte") << raw("\xFF\xFE"
                                                        "a\0b")
                                                 << "UTF-8";
        QTest::newRow("utf-16 with a lone surrogate") << raw("\xFE\xFF\xDC\x00") << "UTF-8";
        // The bytes C3 A9 are valid UTF-8, but ascii is a known codec, so there is no second
        // attempt as there is after an unknown name.
        QTest::newRow("declared ascii has no fallback")
            << raw("# coding: ascii\n\xC3\xA9") << "UTF-8";
        QTest::newRow("binary") << raw("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\xFF\xD8") << "UTF-8";
        // UTF-8 fails on the last byte, and the locale names a codec that does not exist. That has
        // to end in the same error as bad content.
        QTest::newRow("locale encoding the registry lacks") << raw("caf\xE9") << "no-such-codec";
    }

    void undecodable_content()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, locale);
        QVERIFY_EXCEPTION_THROWN(tarn::decode_content(content, locale), tarn::DecodingError);
    }

    // The convention with the higher count wins, and a tie or a text without line ends gives the
    // platform's own. A lone CR counts for neither side.
    void newline_convention_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("newline");
        QTest::newRow("CR LF, CR LF, LF") << "a\r\nb\r\nc\n"
                                          << "\r\n";
        QTest::newRow("LF, LF, CR LF") << "a\nb\nc\r\n"
                                       << "\n";
        QTest::newRow("one line without an end") << "a" << PLATFORM;
        QTest::newRow("empty") << "" << PLATFORM;
        // The count fits a rule by which an LF is taken together with the character before it,
        // which is then used up. After x come three LFs: x with the first, then the second with
        // the third, which makes two. A fourth LF finds no free character, so the next row also
        // counts two, and three CR LF win there.
        QTest::newRow("three LF in a row count two: tie") << "x\n\n\ny\r\nz\r\n" << PLATFORM;
        QTest::newRow("four LF in a row count two") << "x\n\n\n\ny\r\nz\r\nw\r\n"
                                                    << "\r\n";
        QTest::newRow("LF at the very start") << "\n"
                                              << "\n";
        // At the very start an LF counts alone, and the two after it make one more: two against
        // two CR LF, a tie.
        QTest::newRow("LF at the start, then a run") << "\n\n\ny\r\nz\r\n" << PLATFORM;
        // The CR LF counts as one, and its LF also serves as the character before the lone LF: one
        // each.
        QTest::newRow("LF after CR LF counts once") << "\r\n\n" << PLATFORM;
        QTest::newRow("CR CR LF") << "\r\r\n"
                                  << "\r\n";
        QTest::newRow("lone CRs count for neither") << "a\rb\rc\n"
                                                    << "\n";
        QTest::newRow("only lone CRs") << "a\rb\r" << PLATFORM;
    }

    void newline_convention()
    {
        QFETCH(QString, text);
        QFETCH(QString, newline);
        QCOMPARE(tarn::sniff_newline_convention(text), newline);
    }

    void lines_for_saving_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("newline");
        QTest::addColumn<QString>("saved");
        // Only spaces are removed from the end of a line. The tab after b stays, and the missing
        // last line end is added in the requested form.
        QTest::newRow("trailing blanks go, tabs stay") << "a  \n\tb\t"
                                                       << "\r\n"
                                                       << "a\r\n\tb\t\r\n";
        // Even an empty text is saved as one line end, so a saved file is never zero bytes long.
        QTest::newRow("empty") << ""
                               << "\n"
                               << "\n";
        QTest::newRow("empty with CR LF") << ""
                                          << "\r\n"
                                          << "\r\n";
        QTest::newRow("final line end is added") << "a"
                                                 << "\n"
                                                 << "a\n";
        // The last line end closes a line and does not open another, or each save would add one
        // more empty line.
        QTest::newRow("final line end starts no line") << "a\n"
                                                       << "\n"
                                                       << "a\n";
        QTest::newRow("trailing empty lines stay") << "a\n\n"
                                                   << "\n"
                                                   << "a\n\n";
        QTest::newRow("only a line end") << "\n"
                                         << "\n"
                                         << "\n";
        QTest::newRow("blank line becomes empty") << "  \nb"
                                                  << "\n"
                                                  << "\nb\n";
        // Saving treats a lone CR as a line end, unlike reading, which leaves it in the text.
        QTest::newRow("lone CR becomes a line end") << "a\rb"
                                                    << "\r\n"
                                                    << "a\r\nb\r\n";
        QTest::newRow("CR LF is one line end") << "a\r\nb\r\n"
                                               << "\n"
                                               << "a\nb\n";
        // These characters end a line for some functions that split text, such as Python's
        // splitlines. Splitting here would change the content, so only the blank before the LF
        // goes.
        QTest::newRow("other separators stay inside the line")
            << "a\vb\fc\u001C\u001D\u001E\u0085\u2028\u2029d \n"
            << "\n"
            << "a\vb\fc\u001C\u001D\u001E\u0085\u2028\u2029d\n";
        QTest::newRow("no-break space is not a blank") << "a\u00A0\n"
                                                       << "\n"
                                                       << "a\u00A0\n";
    }

    void lines_for_saving()
    {
        QFETCH(QString, text);
        QFETCH(QString, newline);
        QFETCH(QString, saved);
        QCOMPARE(tarn::join_lines_for_saving(text, newline), saved);
    }

    // Every encoding that Python takes in a declaration opens and saves back
    // to the same bytes; the Shift-JIS family as Python reads it.
    void japanese_declarations_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // The second byte of the last character is 5C, the same as a backslash. It must be read as
        // half of a pair, while the single 5C earlier on the line must stay a backslash.
        QTest::newRow("shift_jis")
            << raw("# coding: shift_jis\nprint('\\', '~', '\x82\xA0\x95\x5C')\n")
            << "# coding: shift_jis\nprint('\\', '~', '\u3042\u8868')\n";
        QTest::newRow("Shift_JIS as Emacs writes it")
            << raw("# -*- coding: Shift_JIS -*-\ns = '\\n~'\n")
            << "# -*- coding: Shift_JIS -*-\ns = '\\n~'\n";
        QTest::newRow("cp932") << raw("# coding: cp932\nprint('\\', '~', '\x82\xA0\x87\x40')\n")
                               << "# coding: cp932\nprint('\\', '~', '\u3042\u2460')\n";
        QTest::newRow("euc-jp") << raw("# coding: euc-jp\nprint('\\', '~', '\xA4\xA2\xC9\xBD')\n")
                                << "# coding: euc-jp\nprint('\\', '~', '\u3042\u8868')\n";
        // In this codec the single bytes 5C and 7E are a yen sign and an overline. The text looks
        // different from the other rows, but saving has to return the same two bytes.
        QTest::newRow("shift_jis_2004 reads a yen sign and an overline")
            << raw("# coding: shift_jis_2004\nprint('\\', '~')\n")
            << "# coding: shift_jis_2004\nprint('\u00A5', '\u203E')\n";
    }

    void japanese_declarations()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString path = dir.filePath("a.py");
        write_file(path, bytes);
        const DecodedText decoded = tarn::read_and_decode(path);
        QCOMPARE(decoded.text, text);
        // Saving finds the encoding again in the first line of the text; it is not passed along
        // with the decoded result.
        tarn::save_and_encode(decoded.text, path, decoded.newline);
        QCOMPARE(read_bytes(path), bytes);
    }

    // All rows are saved with LF, and the encoding comes from the first line of the text, with
    // UTF-8 as the fallback. Texts without a final line end get one.
    void save_encodings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("utf-8 without declaration") << "x = '\u00E9'" << raw("x = '\xC3\xA9'\n");
        QTest::newRow("declared latin-1") << "# coding: latin-1\nx = '\u00E9'\n"
                                          << raw("# coding: latin-1\nx = '\xE9'\n");
        // Neither 0x85 nor the form feed is a line end here, so both are written inside the line.
        QTest::newRow("latin-1 keeps NEL and form feed") << "# coding: latin-1\na\u0085b\fc\n"
                                                         << raw("# coding: latin-1\na\x85"
                                                                "b\fc\n");
        QTest::newRow("declared utf-8-sig writes a mark")
            << "# coding: utf-8-sig\n"
            << raw("\xEF\xBB\xBF# coding: utf-8-sig\n");
        // Python refuses source encodings in which ASCII is not itself.
        QTest::newRow("declared utf-16 is invalid: utf-8")
            << "#coding:utf-16\n\u00E9" << raw("#coding:utf-16\n\xC3\xA9\n");
        QTest::newRow("declared utf-32-le is invalid: utf-8") << "# coding=utf-32-le\n"
                                                              << raw("# coding=utf-32-le\n");
        QTest::newRow("unknown declaration saves utf-8")
            << "# coding: foobar\n\u00E9" << raw("# coding: foobar\n\xC3\xA9\n");
        // written in pieces of 2^18 units: a pair across the cut stays whole
        QTest::newRow("utf-8 line longer than a write piece")
            << QString(262143, 'a') + QString::fromUcs4(U"\U0001F600") + "b  \r\nc"
            << QByteArray(262143, 'a') + raw("\xF0\x9F\x98\x80") + "b\nc\n";
        QTest::newRow("declaration on the second line is ignored")
            << "#!/usr/bin/env python\n# coding: latin-1\n\u00E9"
            << raw("#!/usr/bin/env python\n# coding: latin-1\n\xC3\xA9\n");
    }

    void save_encodings()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath("a.py");
        tarn::save_and_encode(text, path, "\n");
        QCOMPARE(read_bytes(path), bytes);
    }

    void unencodable_text_leaves_the_file_untouched()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.py");
        write_file(path, "old");
        // QFAIL is reached only if the save returns normally. The message has to name the
        // encoding, the character and its line, counted from 1, because that is what lets a user
        // find the character.
        try {
            tarn::save_and_encode("# coding: latin-1\nok\n\u0101", path, "\n");
            QFAIL("no encoding error");
        } catch (const tarn::EncodingError &error) {
            QVERIFY2(error.message().contains("latin-1"), qPrintable(error.message()));
            QVERIFY2(error.message().contains("U+0101"), qPrintable(error.message()));
            QVERIFY2(error.message().contains("line 3"), qPrintable(error.message()));
        }
        QCOMPARE(read_bytes(path), QByteArray("old"));
        // The listing shows that a save that is given up leaves no temporary file next to the old
        // one.
        QCOMPARE(folder_entries(dir.path()), QStringList{"a.py"});
    }

    // The editor saves from its document's UTF-8 bytes: the same file as from
    // the text, whatever the lines, their ends and the declaration.
    void document_bytes_save_as_the_text_does_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("newline");
        QTest::newRow("empty") << QByteArray() << "\n";
        // Traced, this gives the lines a, b with its tab, c, three empty ones and d. The blank
        // after the tab goes but the tab stays, and in CR CR LF the first CR ends one line and the
        // CR LF another.
        QTest::newRow("blanks, tabs and every line end")
            << raw("a  \r\nb\t \rc \n\n  \r\r\nd") << "\r\n";
        QTest::newRow("unchanged but the last line end") << raw("x = 1\ny = '\xC3\xA9'") << "\n";
        QTest::newRow("line ends only") << raw("\r\n\r\n\n\r") << "\n";
        // Each line is 13 bytes, 2.6 million in all, so the text covers many stretches without
        // needing a change.
        QTest::newRow("long unchanged stretch")
            << QByteArray("print('\xE2\x82\xAC')\n").repeated(200000) << "\n";
        QTest::newRow("blanks before line feeds")
            << QByteArray("x = 1  \ny = 2\n").repeated(1000) << "\n";
        QTest::newRow("only line feeds, saved as CR LF")
            << QByteArray("x = '\xC3\xA9'\n").repeated(100000) << "\r\n";
        // Long texts are saved a few hundred kilobytes at a time: lines, CR LF
        // pairs and blanks across those seams, and a line longer than one.
        QTest::newRow("seams") << QByteArray("ab  \r\n\xE2\x82\xAC \r").repeated(60000) << "\n";
        QTest::newRow("line longer than a stretch")
            << QByteArray("y = 1\n") + QByteArray(600000, 'z') + "  \r\nend"
            << "\r\n";
        QTest::newRow("declared latin-1") << raw("# coding: latin-1\nx = '\xC3\xA9'  \n") << "\n";
        // Holds a byte that never occurs in UTF-8, a character cut short and an encoded surrogate.
        // Converting to text replaces them, and saving straight from the bytes has to give the
        // same replacements.
        QTest::newRow("invalid utf-8") << raw("ok \xFF\xC3\n\xED\xA0\x80 ") << "\r\n";
    }

    void document_bytes_save_as_the_text_does()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, newline);
        QTemporaryDir dir;
        tarn::save_and_encode(QString::fromUtf8(document), dir.filePath("text.py"), newline);
        tarn::save_utf8_document(document, dir.filePath("bytes.py"), newline);
        QCOMPARE(read_bytes(dir.filePath("bytes.py")), read_bytes(dir.filePath("text.py")));
        // Against the text's lines joined one by one, for plain UTF-8.
        const QString text = QString::fromUtf8(document);
        // The plain joining knows only UTF-8. The guard leaves out documents that change on their
        // way through text, which are the invalid ones, and those that declare another encoding.
        if (text.toUtf8() == document && !document.startsWith("# coding"))
            QCOMPARE(read_bytes(dir.filePath("text.py")),
                     tarn::join_lines_for_saving(text, newline).toUtf8());
    }

    void lone_surrogate_leaves_the_file_untouched()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.py");
        write_file(path, "old");
        // The surrogate comes after 300003 units, beyond the first piece of 262144, so the error
        // appears when earlier pieces have already been converted. Even then nothing may reach the
        // old file.
        const QString text = "ok\n" + QString(300000, 'x') + QChar(0xD800) + "\n";
        try {
            tarn::save_and_encode(text, path, "\n");
            QFAIL("no encoding error");
        } catch (const tarn::EncodingError &error) {
            QVERIFY2(error.message().contains("U+D800 on line 2"), qPrintable(error.message()));
        }
        QCOMPARE(read_bytes(path), QByteArray("old"));
        QCOMPARE(folder_entries(dir.path()), QStringList{"a.py"});
    }

    // The pairs show what a round trip does not preserve: a mark and UTF-16 are lost unless a
    // declaration in the text asks for an encoding, while the line end convention and a declared
    // encoding survive.
    void read_then_save_data()
    {
        QTest::addColumn<QByteArray>("original");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("utf-8 mark is not written back") << raw("\xEF\xBB\xBF"
                                                               "a\n")
                                                        << raw("a\n");
        QTest::newRow("utf-16 is saved as utf-8") << raw("\xFF\xFE\xE9\0\n\0") << raw("\xC3\xA9\n");
        QTest::newRow("CR LF convention is kept") << raw("a\r\nb\r\n") << raw("a\r\nb\r\n");
        // Two CR LF set the convention. The lone CR stays in the text on reading and becomes a
        // third CR LF on saving.
        QTest::newRow("lone CR becomes a line end")
            << raw("a\rb\r\nc\r\n") << raw("a\r\nb\r\nc\r\n");
        QTest::newRow("declared latin-1 stays latin-1")
            << raw("# coding: latin-1\n\xE9\n") << raw("# coding: latin-1\n\xE9\n");
    }

    void read_then_save()
    {
        QFETCH(QByteArray, original);
        QFETCH(QByteArray, saved);
        QTemporaryDir dir;
        const QString path = dir.filePath("a.py");
        write_file(path, original);
        const DecodedText decoded = tarn::read_and_decode(path);
        tarn::save_and_encode(decoded.text, path, decoded.newline);
        QCOMPARE(read_bytes(path), saved);
    }

    void log_lines()
    {
        QTemporaryDir dir;
        write_file(dir.filePath("plain.py"), "a\r\n");
        write_file(dir.filePath("declared.py"), "# coding: latin-1\n");
        tarn::read_and_decode(dir.filePath("plain.py"));
        tarn::read_and_decode(dir.filePath("declared.py"));
        // Called without a newline argument. A save logs nothing on success, so the warning about
        // the unknown name is the only line it adds.
        tarn::save_and_encode("# coding: foobar\n", dir.filePath("b.py"));
        QStringList messages;
        // Cuts each line after its first closing bracket and blank, which leaves the level and the
        // message and removes the part that varies from run to run.
        for (const QString &line : logged_lines())
            messages << line.section(") ", 1);
        QCOMPARE(messages, QStringList({
                               "DEBUG: Trying to decode with utf-8",
                               "INFO: Decoded with utf-8",
                               "DEBUG: Detected newline '\\r\\n'",
                               "DEBUG: Detected encoding latin-1",
                               "DEBUG: Trying to decode with latin-1",
                               "INFO: Decoded with latin-1",
                               "DEBUG: Detected newline '\\n'",
                               "WARNING: Invalid codec in encoding cookie: foobar",
                           }));
    }

    void failing_write_keeps_the_old_file()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.py");
        write_file(path, "old content\n");
        {
            // The block ends the limit before the checks. The text needs 5001 bytes with its line
            // end, so a limit of 1000 stops the write part of the way.
            const FileSizeLimit limit(1000);
            QVERIFY_EXCEPTION_THROWN(tarn::save_and_encode(QString(5000, 'x'), path, "\n"),
                                     tarn::FileError);
        }
        QCOMPARE(read_bytes(path), QByteArray("old content\n"));
        QCOMPARE(folder_entries(dir.path()), QStringList{"a.py"});
    }

    void save_keeps_permissions()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.py");
        write_file(path, "old\n");
        // An unusual mode, unlikely to be the default for a new file, so it is found afterwards
        // only if the save carried it over.
        QVERIFY(chmod(QFile::encodeName(path).constData(), 0751) == 0);
        tarn::save_and_encode("new", path, "\n");
        QCOMPARE(read_bytes(path), QByteArray("new\n"));
        QCOMPARE(permission_bits(path), mode_t(0751));

        // The mask can only be read by setting it, so it is set to some value and put back at
        // once. With a mask of 022 the new file below gets 0644.
        const mode_t mask = umask(022);
        umask(mask);
        tarn::save_and_encode("new", dir.filePath("fresh.py"), "\n");
        QCOMPARE(permission_bits(dir.filePath("fresh.py")), mode_t(0666 & ~mask));
    }

    // A rename would split a hard link from its other names: the file is
    // rewritten in place, its original copied to the cache folder meanwhile.
    void hard_linked_file_is_saved_in_place()
    {
        QTemporaryDir dir;
        const ScopedLocations locations(dir);
        const QString path = dir.filePath("a.py");
        write_file(path, "old content\n");
        QVERIFY(link(QFile::encodeName(path).constData(),
                     QFile::encodeName(dir.filePath("b.py")).constData()) == 0);
        QVERIFY(chmod(QFile::encodeName(path).constData(), 0640) == 0);
        const struct stat before = status_of(path);

        const tarn::FileStamp stamp = tarn::save_and_encode("new", path, "\n");
        // Reading through the other name proves that both still lead to one file. A rename would
        // have left the old content here.
        QCOMPARE(read_bytes(dir.filePath("b.py")), QByteArray("new\n"));
        const struct stat after = status_of(path);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_nlink, nlink_t(2));
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_uid, before.st_uid);
        // The stamp describes the file as it is after saving. Its hash covers the bytes on disk,
        // including the line end that the save added, not the text that was passed in.
        QCOMPARE(stamp.inode, quint64(after.st_ino));
        QCOMPARE(stamp.hash, tarn::content_hash("new\n"));
        // The copy of the original is needed only while the file is being rewritten, and it has to
        // be gone after success.
        QVERIFY(QDir(dir.filePath("log")).entryList({"*.bak"}).isEmpty());
    }

    // On a full disk every way of saving leaves the file as it was, time and
    // again, and leaves no copy behind; with room the save goes through.
    void full_disk_leaves_the_file_whole_data()
    {
        QTest::addColumn<bool>("hard_link");
        QTest::newRow("replaced by a new file") << false;
        QTest::newRow("hard link, rewritten in place") << true;
    }

    void full_disk_leaves_the_file_whole()
    {
        QFETCH(bool, hard_link);
        QTemporaryDir dir;
        const ScopedLocations locations(dir);
        // The file gets a folder of its own, so that the cache folder appearing beside it does not
        // change the listing that is compared.
        QVERIFY(QDir(dir.path()).mkdir("work"));
        const QString path = dir.filePath("work/a.py");
        write_file(path, "old content\n");
        if (hard_link)
            QVERIFY(link(QFile::encodeName(path).constData(),
                         QFile::encodeName(dir.filePath("work/b.py")).constData()) == 0);
        const QStringList entries = folder_entries(dir.filePath("work"));
        // The second attempt shows that the first left nothing behind that would hinder a later
        // save or be mistaken for the original.
        for (int attempt = 0; attempt < 2; ++attempt) {
            {
                const FileSizeLimit limit(1000);
                QVERIFY_EXCEPTION_THROWN(tarn::save_and_encode(QString(5000, 'x'), path, "\n"),
                                         tarn::FileError);
            }
            QCOMPARE(read_bytes(path), QByteArray("old content\n"));
            QCOMPARE(folder_entries(dir.filePath("work")), entries);
            QVERIFY(folder_entries(dir.filePath("log")).filter(".bak").isEmpty());
        }
        // The limit has ended, so the same save succeeds: 5000 letters and one line end.
        tarn::save_and_encode(QString(5000, 'x'), path, "\n");
        QCOMPARE(read_bytes(path).size(), 5001);
        if (hard_link)
            QCOMPARE(read_bytes(dir.filePath("work/b.py")).size(), 5001);
    }

    // Names as long as the disk allows save, in a new file and over an old
    // one; a longer one is said to be too long.
    void long_names()
    {
        QTemporaryDir dir;
        const ScopedLocations locations(dir);
        for (const int bytes : {248, 249, 255}) {
            // Two bytes a character: "é" in UTF-8.
            const QString name =
                QString((bytes - 3) / 2, QChar(0xE9)) + QString((bytes - 3) % 2, 'x') + ".py";
            QCOMPARE(QFile::encodeName(name).size(), bytes);
            const QString path = dir.filePath(name);
            tarn::save_and_encode("first", path, "\n");
            tarn::save_and_encode("second", path, "\n");
            QCOMPARE(read_bytes(path), QByteArray("second\n"));
            // The second name turns the next save into one in place, so both ways of writing are
            // tried at each length. The link has a short name because only the file's own name is
            // under test.
            QVERIFY(link(QFile::encodeName(path).constData(),
                         QFile::encodeName(dir.filePath(QString::number(bytes))).constData()) == 0);
            tarn::save_and_encode("in place", path, "\n");
            QCOMPARE(read_bytes(dir.filePath(QString::number(bytes))), QByteArray("in place\n"));
        }
        // Three names, their links and the cache folder: no temporary file left.
        const QStringList entries = folder_entries(dir.path());
        QCOMPARE(entries.size(), 7);
        // 253 letters and the ending make 256 bytes, one more than the longest name that saved
        // above.
        const QString too_long = dir.filePath(QString(253, 'x') + ".py");
        QVERIFY_EXCEPTION_THROWN(tarn::save_and_encode("x", too_long, "\n"),
                                 tarn::NameTooLongError);
        QCOMPARE(folder_entries(dir.path()), entries);
    }

    // A writable file in a folder that its user may not write: run as an
    // ordinary user, which the super-user becomes in a child process.
    void file_in_read_only_folder_is_saved_in_place()
    {
        QTemporaryDir dir;
        const ScopedLocations locations(dir);
        QVERIFY(QDir(dir.path()).mkdir("locked"));
        QVERIFY(QDir(dir.path()).mkdir("log"));
        const QString path = dir.filePath("locked/a.py");
        write_file(path, "old\n");
        // The folder of QTemporaryDir is open to its owner only, so it is widened for the other
        // user to get in. The file had to be made before its folder loses write permission in the
        // last step.
        for (const auto &[name, mode] : {std::pair{dir.path(), 0755},
                                         {dir.filePath("log"), 0777},
                                         {path, 0666},
                                         {dir.filePath("locked"), 0555}})
            QVERIFY(chmod(QFile::encodeName(name).constData(), mode_t(mode)) == 0);
        // On a full disk first, which must leave the file whole.
        const auto save = [&path] {
            try {
                const FileSizeLimit limit(1000);
                tarn::save_and_encode(QString(5000, 'x'), path, "\n");
                return false;
            } catch (const tarn::Error &) {
            }
            if (read_bytes(path) != "old\n")
                return false;
            try {
                tarn::save_and_encode("new", path, "\n");
                return true;
            } catch (const tarn::Error &) {
                return false;
            }
        };
        // Permissions do not stop the super-user, who could create files in the locked folder all
        // the same. The child gives up its group before its user, since afterwards it would lack
        // the right to change groups, and _exit keeps it from running the parent's clean-up.
        if (geteuid() == 0) {
            const pid_t child = fork();
            if (child == 0)
                _exit(setgid(65534) == 0 && setuid(65534) == 0 && save() ? 0 : 1);
            int status = 0;
            QCOMPARE(waitpid(child, &status, 0), child);
            // The first half tells a normal exit from death by a signal, for which the exit status
            // would mean nothing.
            QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        } else {
            QVERIFY(save());
        }
        QCOMPARE(read_bytes(path), QByteArray("new\n"));
        QCOMPARE(folder_entries(dir.filePath("locked")), QStringList{"a.py"});
        // Write permission has to come back, or an ordinary user could not remove the file and the
        // temporary folder would stay behind.
        QVERIFY(chmod(QFile::encodeName(dir.filePath("locked")).constData(), 0755) == 0);
    }

    // A file that another user shares with the saving one keeps its owner:
    // a new file would be the saving user's own.
    void shared_file_keeps_its_owner()
    {
        if (geteuid() != 0)
            QSKIP("needs a second user: run as the super-user");
        QTemporaryDir dir;
        const ScopedLocations locations(dir);
        QVERIFY(QDir(dir.path()).mkdir("log"));
        const QString path = dir.filePath("shared.py");
        write_file(path, "old\n");
        // The folder is writable for everyone here, so replacing the file would be possible. The
        // owner is the only reason left for writing in place.
        for (const auto &[name, mode] :
             {std::pair{dir.path(), 0777}, {dir.filePath("log"), 0777}, {path, 0666}})
            QVERIFY(chmod(QFile::encodeName(name).constData(), mode_t(mode)) == 0);
        const pid_t child = fork();
        if (child == 0) {
            // The exit codes keep the outcomes apart: 1 if the user could not be changed, 2 if the
            // save failed, 0 for success.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(1);
            try {
                tarn::save_and_encode("new", path, "\n");
                _exit(0);
            } catch (const tarn::Error &) {
                _exit(2);
            }
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QCOMPARE(read_bytes(path), QByteArray("new\n"));
        // The saving user has a different number, so 0 means that the file was rewritten and not
        // replaced.
        QCOMPARE(status_of(path).st_uid, uid_t(0));
        QCOMPARE(permission_bits(path), mode_t(0666));
    }

    void save_through_a_link_replaces_its_target()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        const QString target = dir.filePath("a.py");
        write_file(target, "old\n");
        const QString link = dir.filePath("sub/link.py");
        const QString chain = dir.filePath("chain.py");
        // The target is relative to the folder of the link, not to the working folder or to the
        // path that led there. Resolving chain.py has to go through sub and back up again.
        QVERIFY(symlink("../a.py", QFile::encodeName(link).constData()) == 0);
        QVERIFY(symlink("sub/link.py", QFile::encodeName(chain).constData()) == 0);

        tarn::save_and_encode("via link", link, "\n");
        QCOMPARE(read_bytes(target), QByteArray("via link\n"));
        tarn::save_and_encode("via chain", chain, "\n");
        QCOMPARE(read_bytes(target), QByteArray("via chain\n"));
        // Both links still point where they did; replacing a link itself by a file would have left
        // the target old.
        QCOMPARE(QFileInfo(link).symLinkTarget(), target);
        QCOMPARE(QFileInfo(chain).symLinkTarget(), link);

        // A link to a file that does not exist yet: the save creates the target and keeps the
        // link.
        const QString dangling = dir.filePath("dangling.py");
        QVERIFY(symlink("created.py", QFile::encodeName(dangling).constData()) == 0);
        tarn::save_and_encode("made", dangling, "\n");
        QVERIFY(QFileInfo(dangling).isSymLink());
        QCOMPARE(read_bytes(dir.filePath("created.py")), QByteArray("made\n"));
    }

    // In turn: the target is a folder, its parent folder is missing and must not be created, and a
    // link points to itself, so resolving it has to stop with an error instead of going round.
    void save_failures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("a folder") << "folder.py";
        QTest::newRow("in a missing folder") << "missing/a.py";
        QTest::newRow("a loop of links") << "loop.py";
    }

    void save_failures()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("folder.py"));
        QVERIFY(symlink("loop.py", QFile::encodeName(dir.filePath("loop.py")).constData()) == 0);
        const QStringList before = folder_entries(dir.path());
        QVERIFY_EXCEPTION_THROWN(tarn::save_and_encode("x", dir.filePath(name), "\n"),
                                 tarn::FileError);
        // The same entries as before mean that no temporary file remains and no folder was made.
        QCOMPARE(folder_entries(dir.path()), before);
    }

    void read_failures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << "missing.py";
        QTest::newRow("a folder named x.py") << "x.py";
        QTest::newRow("broken link") << "broken.py";
        // Opening a pipe for reading waits until someone writes to it. Nobody does here, so
        // reading has to refuse it by its type or the test would hang.
        QTest::newRow("a pipe, which would block") << "pipe.py";
        QTest::newRow("no read permission") << "secret.py";
    }

    void read_failures()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("x.py"));
        QVERIFY(symlink("nowhere.py", QFile::encodeName(dir.filePath("broken.py")).constData()) ==
                0);
        QVERIFY(mkfifo(QFile::encodeName(dir.filePath("pipe.py")).constData(), 0600) == 0);
        write_file(dir.filePath("secret.py"), "x\n");
        QVERIFY(chmod(QFile::encodeName(dir.filePath("secret.py")).constData(), 0) == 0);
        // Must come before the read: the super-user would open the file in spite of mode 0, and
        // the row would fail for no good reason.
        if (name == "secret.py" && geteuid() == 0)
            QSKIP("the super-user reads any file");
        try {
            tarn::read_and_decode(dir.filePath(name));
            QFAIL("no error");
        } catch (const tarn::FileError &error) {
            // The message has to hold the full path, so that a user can tell which file was meant.
            QVERIFY2(error.message().contains(dir.filePath(name)), qPrintable(error.message()));
        }
    }

    void large_inputs()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("big.py");
        // A million-character first line that ends in a declaration.
        QByteArray long_line = "#" + QByteArray(1000000, 'x') + " coding: latin-1\n";
        QByteArray content = long_line;
        const QByteArray line = "print('caf\xE9')  \r\n";
        while (content.size() < 50 * 1000 * 1000)
            content += line;
        write_file(path, content);
        const DecodedText decoded = tarn::read_and_decode(path);
        QCOMPARE(decoded.newline, QString("\r\n"));
        // Reading changes the line end to LF but leaves the two trailing blanks; those go when the
        // text is saved.
        QVERIFY(decoded.text.endsWith("print('caf\u00E9')  \n"));

        tarn::save_and_encode(decoded.text, path, decoded.newline);
        const QByteArray saved = read_bytes(path);
        const int line_count = (content.size() - long_line.size()) / line.size();
        // The first line ended in LF and is saved with CR LF, which adds one byte. Each other line
        // loses its two blanks and keeps its CR LF. The division is exact because only whole lines
        // were appended.
        QCOMPARE(saved.size(), content.size() + 1 - 2 * line_count);
        QVERIFY(saved.endsWith("print('caf\xE9')\r\n"));

        // 0xFF cannot occur in UTF-8, and all the bytes after it are stray continuations, so a
        // very long input is wrong from its first byte to its last.
        write_file(path, "\xFF" + QByteArray(50 * 1000 * 1000, '\x80'));
        QVERIFY_EXCEPTION_THROWN(tarn::read_and_decode(path), tarn::DecodingError);
    }

    void western_locale_reads_undeclared_latin1()
    {
        QTemporaryDir dir;
        const QString locale_folder = dir.filePath("de_DE.ISO-8859-15");
        QProcess localedef;
        localedef.start("localedef", {"-i", "de_DE", "-f", "ISO-8859-15", locale_folder});
        localedef.waitForFinished(60000);
        // The test looks for the compiled file instead of the exit code, so a missing program, a
        // timeout and a failed build all lead to the same skip.
        if (!QFileInfo::exists(locale_folder + "/LC_CTYPE"))
            QSKIP("localedef cannot build a Western locale here");
        // LOCPATH tells the C library to look for locales in the temporary folder, and LC_ALL then
        // overrides the other locale variables. Both are put back in reverse order before the
        // folder is removed.
        const ScopedVariable locale_path("LOCPATH", QFile::encodeName(dir.path()));
        const ScopedVariable locale("LC_ALL", "de_DE.ISO-8859-15");
        QCOMPARE(tarn::locale_encoding(), QString("ISO-8859-15"));
        // E9 before a line end is invalid as UTF-8 and nothing is declared, so the accented letter
        // proves that the locale was used.
        write_file(dir.filePath("a.py"), "caf\xE9\n");
        QCOMPARE(tarn::read_and_decode(dir.filePath("a.py")).text, QString("caf\u00E9\n"));
    }

    void locale_encoding_without_a_character_set()
    {
        // The first two names stand for plain ASCII and the last for a locale that does not exist.
        // Both cases have to give UTF-8, so files with accented letters still open on a system
        // without a configured language.
        for (const char *name : {"C", "POSIX", "C.UTF-8", "xx_YY.NO-SUCH-SET"}) {
            const ScopedVariable locale("LC_ALL", name);
            QCOMPARE(tarn::locale_encoding(), QString("UTF-8"));
        }
    }
};

// No widgets are used, so a core application is enough and the tests run without a display.
QTEST_GUILESS_MAIN(TestTextFile)
#include "test_text_file.moc"

// The board's package installers and the micropython-lib index descriptions
// that an install from this computer reads.
#include "contrib/board_error.h"
#include "logic/board_libraries.h"

#include <QtTest>

using namespace tarn;

class TestBoardLibraries : public QObject
{
    Q_OBJECT

private slots:
    void library_paths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("safe");
        QTest::newRow("file") << "umqtt.py" << true;
        QTest::newRow("in a folder") << "umqtt/simple.py" << true;
        QTest::newRow("parent step") << "../boot.py" << false;
        // The path starts inside a folder, but its two parent steps lead out again: it comes down
        // to "../boot.py".
        QTest::newRow("parent step inside") << "umqtt/../../boot.py" << false;
        QTest::newRow("absolute") << "/boot.py" << false;
        // On Windows a backslash separates folders, so this is a parent step too.
        QTest::newRow("backslash") << "..\\boot.py" << false;
        QTest::newRow("empty part") << "umqtt//simple.py" << false;
        QTest::newRow("dot part") << "./simple.py" << false;
        QTest::newRow("control character") << "simple\n.py" << false;
        QTest::newRow("empty") << "" << false;
    }
    void library_paths()
    {
        QFETCH(QString, path);
        QFETCH(bool, safe);
        QCOMPARE(is_safe_library_path(path), safe);
    }

    void index_description()
    {
        // A hashes entry holds a path and a hash, a deps entry a name and a version. Of a
        // dependency only the name is kept.
        const IndexPackage package = parse_index_package(
            "{\"v\": 1, \"version\": \"1.2\", \"hashes\": [[\"umqtt/simple.py\", \"a1b2c3d4\"]],"
            "                \"deps\": [[\"ssl\", \"latest\"]]}");
        QCOMPARE(package.version, QString("1.2"));
        QCOMPARE(package.files.size(), 1);
        QCOMPARE(package.files.first().first, QString("umqtt/simple.py"));
        QCOMPARE(package.files.first().second, QString("a1b2c3d4"));
        QCOMPARE(package.dependencies, QStringList{"ssl"});
        // In turn: no JSON, a list instead of an object, a path that leads out, a hash that is not
        // hexadecimal, an entry without its hash, and files given by address instead of by hash.
        for (const QByteArray &bad : {QByteArray("not json"), QByteArray("[1]"),
                                      QByteArray("{\"hashes\": [[\"../x.py\", \"a1b2c3d4\"]]}"),
                                      QByteArray("{\"hashes\": [[\"x.py\", \"../../zz\"]]}"),
                                      QByteArray("{\"hashes\": [[\"x.py\"]]}"),
                                      QByteArray("{\"urls\": [[\"x.py\", \"http://x/x.py\"]]}")})
            QVERIFY_EXCEPTION_THROWN(parse_index_package(bad), ParseError);
    }

    void addresses_and_names()
    {
        // The slash at the end of the index is not doubled, and the "micropython-" prefix is
        // dropped from the name.
        QCOMPARE(index_package_url("http://h/pi/v2/", "micropython-umqtt.simple"),
                 QString("http://h/pi/v2/package/py/umqtt.simple/latest.json"));
        // The first two characters of the hash name the folder: "a1b2c3d4" lies in "a1".
        QCOMPARE(index_file_url("http://h/pi/v2", "a1b2c3d4"),
                 QString("http://h/pi/v2/file/a1/a1b2c3d4"));
        QCOMPARE(mip_name("micropython-pyvornel"), QString("pyvornel"));
        QCOMPARE(mip_name("aioble"), QString("aioble"));
        // These are the first eight hexadecimal digits of the SHA-256 of "abc". The index gives
        // such a shortened hash, so only the beginning is compared.
        QVERIFY(matches_index_hash("abc", "ba7816bf"));
        QVERIFY(!matches_index_hash("abd", "ba7816bf"));
    }

    void install_outcome()
    {
        // Success is read from the printed text, and each installer has its own wording, hence the
        // installer as an argument.
        QVERIFY(!install_failed(Installer::Upip, "Installing to: /lib/\r\n"));
        QVERIFY(install_failed(Installer::Upip, "Error installing 'x': Package not found\r\n"));
        QVERIFY(!install_failed(Installer::Mip,
                                "Installing x (latest)\r\nCopying: /lib/x.py\r\nDone\r\n"));
        QVERIFY(install_failed(
            Installer::Mip,
            "Package not found: http://x\r\nPackage may be partially installed\r\n"));
        // The board ends its lines with CR LF, which has to be trimmed before the word is
        // compared.
        QCOMPARE(parse_installer("mip\r\n"), Installer::Mip);
        QCOMPARE(parse_installer("none\r\n"), Installer::None);
        // The install call comes last, after whatever prepares it, and uses the name without its
        // prefix.
        QCOMPARE(install_commands(Installer::Mip, "micropython-vornel-iot").last(),
                 QString("mip.install('vornel-iot')"));
    }
};

QTEST_MAIN(TestBoardLibraries)
#include "test_board_libraries.moc"

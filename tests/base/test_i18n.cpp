/*
 * Checks translation lookup against real gettext catalogues, which msgfmt compiles into a
 * temporary folder, as well as the refusal of malformed catalogue bytes and the filling of {}
 * placeholders. install_translation() chooses a catalogue by language code and _() then looks
 * texts up in it. The installed catalogue is shared by the whole process, so cleanup() puts an
 * empty one in its place after each test. The msgfmt program must be on the PATH.
 */
#include "i18n.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace tarn;

class TestI18n : public QObject
{
    Q_OBJECT

    // Compiles a one-entry catalogue for `language` below `root` with msgfmt.
    static void make_catalogue(const QString &root, const QString &language, const QString &text)
    {
        const QString folder = root + "/" + language + "/LC_MESSAGES";
        QDir().mkpath(folder);
        QFile po(folder + "/tarn.po");
        QVERIFY(po.open(QIODevice::WriteOnly));
        // The entry with the empty msgid is the catalogue's header. It declares UTF-8, which the
        // Japanese text needs.
        po.write(QString("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                         "msgid \"Quit\"\nmsgstr \"%1\"\n")
                     .arg(text)
                     .toUtf8());
        // Closing writes out what is buffered; msgfmt would otherwise read an incomplete file.
        po.close();
        QCOMPARE(QProcess::execute("msgfmt", {"-o", folder + "/tarn.mo", folder + "/tarn.po"}), 0);
    }

private slots:
    void cleanup() { install_catalogue(Catalogue()); }

    void catalogue_choice_data()
    {
        QTest::addColumn<QStringList>("catalogues");
        QTest::addColumn<QString>("language_code");
        QTest::addColumn<QString>("quit");
        QTest::newRow("full code first") << QStringList{"de_DE", "de"} << "de_DE"
                                         << "Beenden (DE)";
        // No de_AT catalogue exists here, so the lookup drops the country and finds de.
        QTest::newRow("bare language next") << QStringList{"de"} << "de_AT"
                                            << "Beenden";
        QTest::newRow("none means English") << QStringList{"de"} << "en_US"
                                            << "Quit";
        QTest::newRow("Japanese") << QStringList{"ja"} << "ja_JP"
                                  << "終了";
    }

    void catalogue_choice()
    {
        QFETCH(QStringList, catalogues);
        QFETCH(QString, language_code);
        QFETCH(QString, quit);
        QTemporaryDir root;
        for (const QString &language : catalogues)
            make_catalogue(root.path(), language,
                           language == "de_DE" ? "Beenden (DE)"
                           : language == "ja"  ? "終了"
                                               : "Beenden");
        install_translation(root.path(), language_code);
        QCOMPARE(_("Quit"), quit);
        // A text without an entry comes back unchanged, whichever catalogue is installed.
        QCOMPARE(_("Not in any catalogue"), QString("Not in any catalogue"));
    }

    void malformed_catalogues_are_refused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("wrong magic") << QByteArray(28, 'x');
        // The length is passed because the literal holds null bytes, at the first of which a plain
        // C string would end. With the eight bytes appended below, this row is 28 bytes long, like
        // the one before it.
        QByteArray huge_count("\xde\x12\x04\x95\0\0\0\0\xff\xff\xff\x7f\x1c\0\0\0\x1c\0\0\0", 20);
        QTest::newRow("count beyond the data") << huge_count.append(QByteArray(8, '\0'));
    }

    void malformed_catalogues_are_refused()
    {
        QFETCH(QByteArray, bytes);
        Catalogue catalogue;
        QVERIFY(!catalogue.parse(bytes));
        // A refused catalogue must not keep entries read before the fault was found.
        QCOMPARE(catalogue.size(), 0);
    }

    void placeholders_fill_in_order()
    {
        QCOMPARE(format("Vornel Tarn {} (based on Tarn {})", {"1.0.2", "1.1.0.alpha.2"}),
                 QString("Vornel Tarn 1.0.2 (based on Tarn 1.1.0.alpha.2)"));
        // A value that itself reads {} is not filled again: the search goes on behind the inserted
        // text, so x lands in the second placeholder.
        QCOMPARE(format("{} and {}", {"{}", "x"}), QString("{} and x"));
        // A placeholder without a value stays in the text.
        QCOMPARE(format("only {}", {}), QString("only {}"));
    }
};

QTEST_GUILESS_MAIN(TestI18n)
#include "test_i18n.moc"

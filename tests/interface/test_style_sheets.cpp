/*
 * Loads the style sheets once per test and checks that a theme name leads to the exact text of one
 * css file in the build tree. The data rows feed the lookup through for_theme, while the last test
 * reads the three sheets directly and looks for the names of styled widgets in each.
 */
#include "interface/style_sheets.h"

#include <QtTest>

using namespace tarn;

class TestStyleSheets : public QObject
{
    Q_OBJECT

private slots:
    void sheet_by_theme_name_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("file");
        QTest::newRow("day") << "day"
                             << "day.css";
        QTest::newRow("night") << "night"
                               << "night.css";
        QTest::newRow("contrast") << "contrast"
                                  << "contrast.css";
        // A name without a sheet of its own gets the day sheet. The same holds for the empty name
        // and for "Night", which differs from "night" only in case.
        QTest::newRow("unknown") << "sepia"
                                 << "day.css";
        QTest::newRow("empty") << ""
                               << "day.css";
        QTest::newRow("case matters") << "Night"
                                      << "day.css";
    }

    void sheet_by_theme_name()
    {
        QFETCH(QString, theme);
        QFETCH(QString, file);
        const StyleSheets sheets = StyleSheets::load();
        // the sheets are made from one layout at build time
        QFile expected(TARN_BINARY_DIR "/share/tarn/resources/css/" + file);
        QVERIFY(expected.open(QIODevice::ReadOnly));
        QCOMPARE(sheets.for_theme(theme), QString::fromUtf8(expected.readAll()));
    }

    void sheets_name_the_styled_widgets()
    {
        const StyleSheets sheets = StyleSheets::load();
        // The name is also the failure message, so a failed run tells which widget a sheet lacks.
        for (const QString &sheet : {sheets.day, sheets.night, sheets.contrast})
            for (const char *name :
                 {"StandardToolBar", "AdministrationLabel", "replpane", "plotterpane"})
                QVERIFY2(sheet.contains(name), name);
    }
};

QTEST_MAIN(TestStyleSheets)
#include "test_style_sheets.moc"

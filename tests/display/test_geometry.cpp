// Window geometry on a 1920 x 1080 screen (run under Xvfb).

#include "fixture.h"

#include <QScreen>
#include <QtTest>

using namespace tarn;

class TestGeometry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(1920, 1080)); }

    void default_geometry_is_centred_at_80_percent()
    {
        testing::Application app;
        app.window.size_window();
        QCOMPARE(app.window.size(), QSize(1536, 864));
        QCOMPARE(app.window.pos(), QPoint(192, 108));
        QCOMPARE(app.window.minimumSize(), QSize(960, 540));
        app.window.resize(100, 100);
        QCOMPARE(app.window.size(), QSize(960, 540));
    }

    void stored_size_is_centred()
    {
        testing::Application app;
        app.window.size_window(std::nullopt, std::nullopt, 1000, 600);
        QCOMPARE(app.window.size(), QSize(1000, 600));
        QCOMPARE(app.window.pos(), QPoint(460, 240));
        app.window.size_window(10, 20, 1000, 600);
        QCOMPARE(app.window.pos(), QPoint(10, 20));
    }
};

QTEST_MAIN(TestGeometry)
#include "test_geometry.moc"

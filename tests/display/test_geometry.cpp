// Window geometry on a 1920 x 1080 screen (run under Xvfb).

#include "fixture.h"
#include "i18n.h"
#include "interface/button_bar.h"
#include "interface/style_sheets.h"
#include "resources.h"

#include <QLayout>
#include <QScreen>
#include <QToolButton>
#include <QtTest>

using namespace tarn;

// Checks where the main window lands on the screen and whether the button bar still fits when the
// window is small. The cases build their own testing::Application, call the sizing code or resize
// the window directly, and compare the geometry that Qt then reports. What outlives a case is
// application-wide: the style sheet, which the cases that set it clear on their last line, and the
// translation catalogue, which cleanup() replaces with an empty one.
class TestGeometry : public QObject
{
    Q_OBJECT

private slots:
    // The pixel values below are worked out for this screen size. When this check fails, Qt Test
    // runs none of the test functions.
    void initTestCase() { QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(1920, 1080)); }

    // Runs after each data row too, so the language of one row does not carry over to the next.
    void cleanup() { install_catalogue(Catalogue()); }

    void default_geometry_is_centred_at_80_percent()
    {
        testing::Application app;
        app.window.size_window();
        // 80 % of 1920 x 1080 is 1536 x 864. Half of what remains goes on each side: (1920 - 1536)
        // / 2 = 192 and (1080 - 864) / 2 = 108. The minimum is half the screen, 960 x 540.
        QCOMPARE(app.window.size(), QSize(1536, 864));
        QCOMPARE(app.window.pos(), QPoint(192, 108));
        QCOMPARE(app.window.minimumSize(), QSize(960, 540));
        // A request below the minimum is raised to the minimum, not refused.
        app.window.resize(100, 100);
        QCOMPARE(app.window.size(), QSize(960, 540));
    }

    void stored_size_is_centred()
    {
        testing::Application app;
        // With no stored position the window is centred: (1920 - 1000) / 2 = 460 and (1080 - 600)
        // / 2 = 240.
        app.window.size_window(std::nullopt, std::nullopt, 1000, 600);
        QCOMPARE(app.window.size(), QSize(1000, 600));
        QCOMPARE(app.window.pos(), QPoint(460, 240));
        // A stored position is used as it is, without centring.
        app.window.size_window(10, 20, 1000, 600);
        QCOMPARE(app.window.pos(), QPoint(10, 20));
    }

    void every_button_shows_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QSize>("window");
        // The default window (80 % of the screen) of common laptop screens,
        // the minimum window of this screen and that of a 1280 x 720 one.
        const QList<QPair<const char *, QSize>> sizes{
            {"1280x720 screen", {1024, 576}},  {"1366x768 screen", {1092, 614}},
            {"1280x800 screen", {1024, 640}},  {"1440x900 screen", {1152, 720}},
            {"1600x900 screen", {1280, 720}},  {"1920x1080 screen", {1536, 864}},
            {"1920x1080 minimum", {960, 540}}, {"1280x720 minimum", {640, 360}},
        };
        // Three languages times eight sizes give 24 rows, since the width of a label depends on
        // its language.
        for (const char *language : {"en", "de", "ja"})
            for (const auto &[name, size] : sizes)
                QTest::addRow("%s, %s", language, name) << QString(language) << size;
    }

    void every_button_shows()
    {
        QFETCH(QString, language);
        QFETCH(QSize, window);
        // Comes before the window is built, so that texts looked up during its construction are
        // already in the row's language.
        install_translation(locale_dir(), language);
        testing::Application app;
        const StyleSheets sheets = StyleSheets::load();
        qApp->setStyleSheet(sheets.day);
        // A minimum left on the window would enlarge the smaller rows, such as 640 x 360, and the
        // size check below would fail.
        app.window.setMinimumSize(0, 0);
        app.window.resize(window);
        QVERIFY(QTest::qWaitForWindowExposed(&app.window));
        QTRY_COMPARE(app.window.size(), window);

        ButtonBar *bar = app.window.button_bar;
        // Without this count an empty slot_order would leave hidden() nothing to report, and the
        // test would pass without looking at a button.
        QCOMPARE(bar->slot_order.size(), 16);
        // Returns names instead of a bool, so that a failed comparison prints which buttons are
        // missing. A button counts as hidden when it has no widget, is not visible, or has even a
        // part of its rectangle outside the window; mapTo() puts that rectangle into window
        // coordinates.
        const auto hidden = [&] {
            QStringList names;
            for (const QString &name : bar->slot_order) {
                QWidget *button = bar->widgetForAction(bar->slot_map.value(name));
                if (!button || !button->isVisible() ||
                    !app.window.rect().contains(
                        QRect(button->mapTo(&app.window, QPoint(0, 0)), button->size())))
                    names << name;
            }
            return names;
        };
        // Retried because the bar lays out its buttons again in the event loop after a resize.
        QTRY_COMPARE(hidden(), QStringList());
        // Qt's own name for the arrow button that a toolbar shows when its actions do not fit. It
        // may exist without being visible, so both states are accepted.
        auto *overflow = bar->findChild<QToolButton *>("qt_toolbar_ext_button");
        QVERIFY(!overflow || !overflow->isVisible());
        qApp->setStyleSheet(QString());
    }

    void largest_look_that_fits()
    {
        testing::Application app;
        qApp->setStyleSheet(StyleSheets::load().day);
        app.window.setMinimumSize(0, 0);
        ButtonBar *bar = app.window.button_bar;
        // Wide enough: the sizes for the window's shape.
        bar->set_responsive_mode(1920, 1000);
        QCOMPARE(bar->iconSize(), QSize(64, 64));
        QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        // Narrower: smaller icons, then small labels, then icons alone.
        QList<int> icons;
        // Zero means that no width without labels has been met yet.
        int labels_gone_at = 0;
        for (int width = 1600; width >= 600; width -= 20) {
            bar->set_responsive_mode(width, 1000);
            // Only changes are recorded, so a size that came back at a narrower width would add an
            // entry and fail the comparison below.
            if (icons.isEmpty() || icons.last() != bar->iconSize().width())
                icons << bar->iconSize().width();
            // Keeps the first, and so the widest, width at which the labels are gone.
            if (!labels_gone_at && bar->toolButtonStyle() == Qt::ToolButtonIconOnly)
                labels_gone_at = width;
        }
        QCOMPARE(icons, (QList<int>{64, 48, 32, 24}));
        QVERIFY(labels_gone_at > 0);
        QCOMPARE(bar->label_font_size(), 10);
        qApp->setStyleSheet(QString());
    }
};

QTEST_MAIN(TestGeometry)
#include "test_geometry.moc"

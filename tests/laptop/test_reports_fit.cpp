// Reports on a 1366 x 768 screen (run under Xvfb): however long, the dialog
// fits the screen, the report scrolls, and OK stays in view.

#include "fixture.h"
#include "interface/dialogs/report_dialog.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QtTest>

using namespace tarn;

class TestReportsFit : public QObject
{
    Q_OBJECT

private slots:
    // The size checks below are meant for this screen only. QtTest runs no test once initTestCase
    // has failed, so another screen stops the run here.
    void initTestCase() { QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(1366, 768)); }

    void a_report_of_fifteen_libraries_fits_with_ok_in_view()
    {
        testing::Application app;
        app.window.show();
        QString report = "Board with serial number VORNEL0001\n\n";
        // Two opening lines and fifteen groups of seven (heading, OK, four files, blank) make 107
        // lines. In 768 pixels that would leave about 7 pixels a line, so the report has to
        // scroll.
        for (int library = 1; library <= 15; ++library) {
            report += QString("[library-%1]\nOK\n").arg(library);
            for (int file = 1; file <= 4; ++file)
                report += QString("/lib/library_%1/module_%2.py\n").arg(library).arg(file);
            report += "\n";
        }
        ReportDialog dialog("Libraries from this computer", report, &app.window);
        dialog.add_button("Install on the next board");
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        // The available area leaves out panels, and the frame geometry takes in the title bar, so
        // the whole window is measured against the usable space.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(screen.contains(dialog.frameGeometry()),
                 qPrintable(QString("%1x%2")
                                .arg(dialog.frameGeometry().width())
                                .arg(dialog.frameGeometry().height())));
        QPushButton *ok = dialog.button_box->button(QDialogButtonBox::Ok);
        QVERIFY(ok->isVisible());
        // isVisible() is also true for a button that lies beyond an edge, so its rectangle is
        // checked against both the screen and the dialog.
        const QRect ok_on_screen(ok->mapToGlobal(QPoint(0, 0)), ok->size());
        QVERIFY(screen.contains(ok_on_screen));
        QVERIFY(dialog.rect().contains(QRect(ok->mapTo(&dialog, QPoint(0, 0)), ok->size())));
        // A maximum above 0 means that some text lies outside the view. The comparison after it
        // shows that nothing was cut to make the report fit.
        QVERIFY(dialog.report_area->verticalScrollBar()->maximum() > 0);
        QCOMPARE(dialog.report_area->toPlainText(), report);
    }

    void a_short_report_is_no_taller_than_it_needs()
    {
        testing::Application app;
        ReportDialog dialog("UPIP Result", "[one]\nOK\nb''\n", &app.window);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.height() <
                QGuiApplication::primaryScreen()->availableGeometry().height() / 2);
        // Nothing to scroll: the dialog is low because the text is short, not because it hides
        // some of it.
        QCOMPARE(dialog.report_area->verticalScrollBar()->maximum(), 0);
    }
};

QTEST_MAIN(TestReportsFit)
#include "test_reports_fit.moc"

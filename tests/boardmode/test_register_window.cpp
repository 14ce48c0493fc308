// The slot dialog: two columns of five slots, and the slot of the button pressed.
#include "interface/dialogs/register_window.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

// The dialog is built but never shown: the tests read its layout and press its buttons directly,
// then look at the chosen slot and the dialog's result together.
class TestRegisterWindow : public QObject
{
    Q_OBJECT

private slots:
    void two_columns_of_five_slots()
    {
        QWidget parent;
        tarn::RegisterWindow dialog(&parent);
        QCOMPARE(dialog.windowTitle(), QString("Select a slot to transfer."));
        QCOMPARE(dialog.parentWidget(), &parent);
        auto *grid = qobject_cast<QGridLayout *>(dialog.layout());
        QVERIFY(grid);
        QCOMPARE(grid->spacing(), 10);
        for (int slot = 0; slot < 10; ++slot) {
            // Slots fill the left column first: slot 7 gives row 7 % 5 = 2 and column 3.
            const int row = slot % 5;
            const int column = slot < 5 ? 0 : 3;
            QLayoutItem *cell = grid->itemAtPosition(row, column);
            QVERIFY2(cell, qPrintable(QString("slot %1").arg(slot)));
            auto *box = qobject_cast<QGroupBox *>(cell->widget());
            QCOMPARE(box->title(), QString::number(slot));
            QCOMPARE(box->findChild<QLabel *>()->text(), QString("usr%1.py").arg(slot));
            QCOMPARE(box->findChild<QPushButton *>()->text(), QString("Transfer"));
        }
        // Only columns 0 and 3 hold boxes, yet the grid counts four, with 1 and 2 left empty
        // between them.
        QCOMPARE(grid->columnCount(), 4);
        for (int row = 0; row < 5; ++row)
            for (int column : {1, 2})
                QVERIFY(!grid->itemAtPosition(row, column));
    }

    void transfer_chooses_its_slot_and_accepts()
    {
        QWidget parent;
        tarn::RegisterWindow dialog(&parent);
        QVERIFY(dialog.get_register_info().isEmpty());
        // Index 7 is slot 7 only while the boxes are created in slot order, as findChildren()
        // lists them in child order.
        dialog.findChildren<QGroupBox *>().at(7)->findChild<QPushButton *>()->click();
        QCOMPARE(dialog.get_register_info(), QStringList{"7"});
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void closing_chooses_nothing()
    {
        QWidget parent;
        tarn::RegisterWindow dialog(&parent);
        dialog.reject();
        // An empty list is how a caller tells a closed dialog from a choice, slot 0 included.
        QVERIFY(dialog.get_register_info().isEmpty());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(TestRegisterWindow)
#include "test_register_window.moc"

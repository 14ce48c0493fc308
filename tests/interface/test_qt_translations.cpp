// Qt's own texts (dialog buttons, the file dialog) follow the language, from
// Qt's installed catalogues.

#include "i18n.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using namespace tarn;

class TestQtTranslations : public QObject
{
    Q_OBJECT

private slots:
    // Translations apply to the whole application, so each row hands English back to the next.
    void cleanup() { install_qt_translations(QStringLiteral("en_US")); }

    void dialogs_speak_the_language_data()
    {
        QTest::addColumn<QString>("language_code");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("file_name_label");
        QTest::newRow("German") << "de_DE"
                                << "Abbrechen"
                                << "Datei&name:";
        QTest::newRow("Japanese") << "ja_JP"
                                  << "キャンセル"
                                  << "ファイル名(&N):";
        QTest::newRow("English") << "en_US"
                                 << "Cancel"
                                 << "File &name:";
        // The C locale falls back to the English texts.
        QTest::newRow("C locale") << "C"
                                  << "Cancel"
                                  << "File &name:";
    }

    void dialogs_speak_the_language()
    {
        QFETCH(QString, language_code);
        QFETCH(QString, cancel);
        QFETCH(QString, file_name_label);
        // Installed before the dialogs are built, because they look up their texts while being
        // created.
        install_qt_translations(language_code);

        QMessageBox box;
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        // A style or platform may put a shortcut mark into the button text, so it is removed
        // before comparing.
        QCOMPARE(box.button(QMessageBox::Cancel)->text().remove('&'), cancel);

        QFileDialog files(nullptr, QString(), QDir::tempPath());
        // A native dialog would have no QLabel children to search.
        files.setOption(QFileDialog::DontUseNativeDialog);
        QStringList labels;
        for (const QLabel *label : files.findChildren<QLabel *>())
            labels << label->text();
        // The label is looked for by its text among all labels, and a failure prints the whole
        // list.
        QVERIFY2(labels.contains(file_name_label), qPrintable(labels.join(" | ")));
    }
};

QTEST_MAIN(TestQtTranslations)
#include "test_qt_translations.moc"

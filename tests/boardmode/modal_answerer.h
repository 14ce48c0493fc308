/*
 * A 5 ms timer looks for an open pop-up or modal widget, records what it shows and then ends it
 * with a click, a key press or a rejection. The timer also fires inside a dialog's own event loop,
 * so a test can call code that blocks on a dialog and still get it answered. Tests set the public
 * choices beforehand and read the records afterwards.
 */
#pragma once

// Answers the modal dialogs and pop-up menus that the board mode opens, and
// records what they showed.

#include "interface/dialogs/register_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <optional>
#include <vector>

namespace tarn::testing {

struct ShownBox
{
    QString title;
    QString text;
    QString informative;
    QMessageBox::Icon icon;
    int button_count;
    bool has_parent;
};

class ModalAnswerer : public QObject
{
public:
    // The slot the slot dialog answers; none closes it without a choice.
    std::optional<int> slot;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    // The pop-up menu entry to choose; empty closes the menu.
    QString menu_choice;

    std::vector<ShownBox> boxes;
    int slot_dialogs = 0;
    QList<QStringList> menus;

    ModalAnswerer()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::answer_open_dialog);
        m_timer.start();
    }

    QStringList texts() const
    {
        QStringList shown;
        for (const ShownBox &box : boxes)
            shown << box.text;
        return shown;
    }

private:
    void answer_open_dialog()
    {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            answer_menu(menu);
            return;
        }
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *dialog = qobject_cast<RegisterWindow *>(modal)) {
            ++slot_dialogs;
            // The value is a zero-based index into transfer_buttons, so 0 clicks the first button;
            // it must be in range.
            if (slot)
                dialog->transfer_buttons.at(*slot)->click();
            else
                dialog->reject();
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            // Recorded before the click, because closing the box may let its owner destroy it.
            boxes.push_back({box->windowTitle(), box->text(), box->informativeText(), box->icon(),
                             int(box->buttons().size()), box->parentWidget() != nullptr});
            // Null when the box lacks that button: with Ok wanted on a Yes/No box, the first
            // listed button is clicked instead.
            QAbstractButton *button = box->button(answer);
            if (!button && !box->buttons().isEmpty())
                button = box->buttons().first();
            if (button)
                button->click();
            else
                box->accept();
        }
    }

    void answer_menu(QMenu *menu)
    {
        QStringList entries;
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            entries << action->text();
            // Matches the whole text, including any & mnemonic; among duplicates the last wins, as
            // the loop runs on to record every entry.
            if (action->text() == menu_choice)
                chosen = action;
        }
        menus << entries;
        if (chosen) {
            // Return triggers the active entry, so the choice must be made active first.
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            menu->close();
        }
    }

    QTimer m_timer;
};

} // namespace tarn::testing

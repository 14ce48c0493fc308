/*
 * Lays out one box per slot in two columns, each with the slot's file name and a Transfer button.
 * A press reaches on_click() with the slot number, which stores the digit in register_info and
 * accepts the dialog; closing it any other way leaves register_info empty.
 */
#include "interface/dialogs/register_window.h"

#include "i18n.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tarn {

namespace {

constexpr int SLOTS_PER_COLUMN = 5;
constexpr int SECOND_SLOT_COLUMN = 3;

} // namespace

// The slot labels stay as they are: they name files on the board.
RegisterWindow::RegisterWindow(QWidget *parent) : QDialog(parent)
{
    auto *grid = new QGridLayout(this);
    grid->setSpacing(10);
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        const QString digit = QString::number(slot);
        auto *box = new QGroupBox(digit, this);
        auto *row = new QHBoxLayout(box);
        row->addWidget(new QLabel(QStringLiteral("usr") + digit + QStringLiteral(".py"), box));
        auto *transfer = new QPushButton(_("Transfer"), box);
        row->addWidget(transfer);
        connect(transfer, &QPushButton::clicked, this, [this, slot] { on_click(slot); });
        transfer_buttons.append(transfer);
        const int column = slot < SLOTS_PER_COLUMN ? 0 : SECOND_SLOT_COLUMN;
        // Slots 0 to 4 fill the first column and 5 to 9 the second: slot 7 goes to row 2, column
        // 3.
        grid->addWidget(box, slot % SLOTS_PER_COLUMN, column);
    }
    setWindowTitle(_("Select a slot to transfer."));
}

void RegisterWindow::on_click(int slot)
{
    // The button's parent is its group box, whose title is the bare digit.
    const auto *box = qobject_cast<const QGroupBox *>(transfer_buttons.at(slot)->parentWidget());
    register_info.append(box->title());
    accept();
}

QStringList RegisterWindow::get_register_info() const
{
    return register_info;
}

} // namespace tarn

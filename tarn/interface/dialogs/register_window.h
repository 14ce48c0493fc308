#pragma once

#include <QDialog>
#include <QStringList>

class QPushButton;

namespace tarn {

// Asks for one of the board's ten program slots: a "Transfer" button per slot.
class RegisterWindow : public QDialog
{
    Q_OBJECT

public:
    explicit RegisterWindow(QWidget *parent);

    static constexpr int SLOT_COUNT = 10;

    // The chosen slot's digit once a Transfer button was pressed; empty otherwise.
    QStringList register_info;
    // The Transfer button of each slot, in slot order.
    QList<QPushButton *> transfer_buttons;

    void on_click(int slot);
    QStringList get_register_info() const;
};

} // namespace tarn

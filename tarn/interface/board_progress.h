#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tarn {

// Board work under way, at the status bar: what the board is doing, a busy
// bar and Cancel. Hidden while the board is idle.
class BoardProgress : public QWidget
{
    Q_OBJECT

public:
    explicit BoardProgress(QWidget *parent = nullptr);

    QLabel *label;
    QProgressBar *bar;
    QPushButton *cancel_button;

    void start(const QString &text);
    void set_text(const QString &text);
    void finish();

signals:
    void cancel_requested();
};

} // namespace tarn

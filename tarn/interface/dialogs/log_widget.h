#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace tarn {

// The administration tab that shows the current log.
class LogWidget : public QWidget
{
    Q_OBJECT

public:
    explicit LogWidget(QWidget *parent = nullptr);

    QPlainTextEdit *log_text_area = nullptr;

    void setup(const QString &log);
};

} // namespace tarn

#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace tarn {

// The administration tab of environment variables for Python 3 scripts.
class EnvironmentVariablesWidget : public QWidget
{
    Q_OBJECT

public:
    explicit EnvironmentVariablesWidget(QWidget *parent = nullptr);

    QPlainTextEdit *text_area = nullptr;

    void setup(const QString &envars);
};

} // namespace tarn

#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace tarn {

// The administration tab listing the desktop's third-party packages.
class PackagesWidget : public QWidget
{
    Q_OBJECT

public:
    explicit PackagesWidget(QWidget *parent = nullptr);

    QPlainTextEdit *text_area = nullptr;

    void setup(const QString &packages);
};

} // namespace tarn

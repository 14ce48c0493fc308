#pragma once

#include <QWidget>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarn {

// Where the board tools download from: the micropython-lib index (or a
// mirror of it on the school's network) and the page of the board's
// firmware. Each field shows its default and has a Reset.
class DownloadSourcesWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DownloadSourcesWidget(QWidget *parent = nullptr);

    QLineEdit *package_index = nullptr;
    QLineEdit *firmware_page = nullptr;

    // The current values and the defaults that Reset restores.
    void setup(const QString &index, const QString &default_index, const QString &page,
               const QString &default_page);
    // Whether both fields hold addresses the tools can use.
    bool valid() const;

    // An address the board tools can download from: http or https, with a host.
    static bool is_download_address(const QString &text);

signals:
    // After every change to either field.
    void changed();

private:
    QLineEdit *add_row(QGridLayout &grid, const QString &label, const QString &value,
                       const QString &default_value);

    QLabel *m_problem = nullptr;
    int m_row = 0;
};

} // namespace tarn

#pragma once

#include <QWidget>

class QCheckBox;
class QLineEdit;

namespace tarn {

// The micro:bit settings: kept with the session, shown only outside the
// board mode.
class MicrobitSettingsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit MicrobitSettingsWidget(QWidget *parent = nullptr);

    QCheckBox *minify = nullptr;
    QLineEdit *runtime_path = nullptr;

    void setup(bool minify_code, const QString &custom_runtime_path);
};

} // namespace tarn

#pragma once

#include <QLabel>
#include <QStatusBar>

#include <functional>

namespace tarn {

// Timed messages on the left; the mode's name and the administration icon
// on the right.
class StatusBar : public QStatusBar
{
    Q_OBJECT

public:
    explicit StatusBar(QWidget *parent, const QString &mode = QStringLiteral("python"));

    QLabel *mode_label;
    QLabel *logs_label;

    void set_message(const QString &message, int pause = 5000);
    void set_mode(const QString &mode);
    // Draws the logs image in the colours of the look `theme`.
    void set_theme_icons(const QString &theme);
    void connect_logs(std::function<void()> handler, const QString &shortcut);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_logs_handler;
};

} // namespace tarn

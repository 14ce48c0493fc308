/*
 * Shows passing messages beside two permanent labels, the mode and a logs icon. A press on the
 * icon and a keyboard shortcut both run the one handler that connect_logs stores, the press
 * arriving through an event filter on the label.
 */
#include "interface/status_bar.h"

#include "i18n.h"
#include "resources.h"

#include <QEvent>
#include <QShortcut>

namespace tarn {

StatusBar::StatusBar(QWidget *parent, const QString &mode)
    : QStatusBar(parent), mode_label(new QLabel(this)), logs_label(new QLabel(this))
{
    mode_label->setToolTip(_("Tarn's current mode of behaviour."));
    addPermanentWidget(mode_label);
    set_mode(mode);

    logs_label->setObjectName(QStringLiteral("AdministrationLabel"));
    set_theme_icons(QString());
    logs_label->setToolTip(_("Tarn Administration"));
    // QLabel has no clicked signal, so eventFilter watches for its mouse presses.
    logs_label->installEventFilter(this);
    addPermanentWidget(logs_label);
}

void StatusBar::set_message(const QString &message, int pause)
{
    showMessage(message, pause);
}

void StatusBar::set_mode(const QString &mode)
{
    mode_label->setText(mode);
}

void StatusBar::set_theme_icons(const QString &theme)
{
    const QIcon logs = load_theme_icon(QStringLiteral("logs"), theme);
    // The width is generous so that, for usual proportions, the height of 24 is what limits the
    // icon.
    const QSize size = logs.actualSize(QSize(1024, 24));
    logs_label->setPixmap(logs.pixmap(size));
}

void StatusBar::connect_logs(std::function<void()> handler, const QString &shortcut)
{
    m_logs_handler = std::move(handler);
    auto *key = new QShortcut(QKeySequence(shortcut), parentWidget());
    connect(key, &QShortcut::activated, this, [this] { m_logs_handler(); });
}

bool StatusBar::eventFilter(QObject *watched, QEvent *event)
{
    // Calling an empty std::function throws, so presses before connect_logs go on to the base
    // class.
    if (watched == logs_label && event->type() == QEvent::MouseButtonPress && m_logs_handler) {
        m_logs_handler();
        return true;
    }
    return QStatusBar::eventFilter(watched, event);
}

} // namespace tarn

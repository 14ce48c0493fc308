#include "interface/button_bar.h"

#include "i18n.h"
#include "interface/themes.h"
#include "modes/base_mode.h"
#include "resources.h"

#include <QAction>

namespace tarn {

ButtonBar::ButtonBar(QWidget *parent) : QToolBar(parent)
{
    setMovable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(64, 64));
    setContextMenuPolicy(Qt::PreventContextMenu);
    setObjectName(QStringLiteral("StandardToolBar"));
    reset();
}

void ButtonBar::reset()
{
    for (QAction *action : actions()) {
        removeAction(action);
        if (action->parent() == this)
            action->deleteLater();
    }
    slot_map.clear();
    slot_order.clear();
}

void ButtonBar::change_mode(BaseMode &mode)
{
    reset();
    addAction(QStringLiteral("modes"), _("Mode"), _("Change Tarn's mode of behaviour."));
    addSeparator();
    addAction(QStringLiteral("new"), _("New"), _("Create a new Python script."));
    addAction(QStringLiteral("load"), _("Load"), _("Load a Python script."));
    addAction(QStringLiteral("save"), _("Save"), _("Save the current Python script."));
    addSeparator();
    for (const Action &action : mode.actions())
        addAction(action.name, action.display_name, action.description);
    addSeparator();
    addAction(QStringLiteral("zoom-in"), _("Zoom-in"), _("Zoom in (to make the text bigger)."));
    addAction(QStringLiteral("zoom-out"), _("Zoom-out"), _("Zoom out (to make the text smaller)."));
    addAction(QStringLiteral("theme"), _("Theme"),
              _("Toggle theme between day, night or high contrast."));
    addSeparator();
    addAction(QStringLiteral("check"), _("Check"), _("Check your code for mistakes."));
    addAction(QStringLiteral("tidy"), _("Tidy"), _("Tidy up the layout of your code."));
    addAction(QStringLiteral("help"), _("Help"), _("Show help about Tarn in a browser."));
    addSeparator();
    addAction(QStringLiteral("quit"), _("Quit"), _("Quit Tarn."));
}

QAction *ButtonBar::addAction(const QString &name, const QString &display_name,
                              const QString &tool_text)
{
    auto *action = new QAction(load_icon(name), display_name, this);
    action->setToolTip(tool_text);
    action->setObjectName(name);
    QToolBar::addAction(action);
    slot_map.insert(name, action);
    slot_order << name;
    return action;
}

void ButtonBar::connect(const QString &name, std::function<void(bool)> handler,
                        const QString &shortcut)
{
    QAction *action = slot_map.value(name);
    if (!action)
        return;
    QObject::connect(action, &QAction::triggered, this,
                     [handler = std::move(handler)](bool checked) { handler(checked); });
    if (!shortcut.isEmpty()) {
        action->setShortcut(QKeySequence(shortcut));
        action->setShortcutContext(Qt::WindowShortcut);
    }
}

void ButtonBar::set_responsive_mode(int width, int height)
{
    int font_size = DEFAULT_FONT_SIZE;
    if (width < 1124 && height > 600) {
        setIconSize(QSize(48, 48));
    } else if (height < 600 && width < 940) {
        font_size = 10;
        setIconSize(QSize(32, 32));
    } else {
        setIconSize(QSize(64, 64));
    }
    m_label_font_size = font_size;
    setStyleSheet(QStringLiteral("QWidget{font-size: %1px;}").arg(font_size));
}

} // namespace tarn

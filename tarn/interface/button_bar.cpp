/*
 * Builds a tool bar whose buttons are looked up by name, and fits them to the window's width.
 * change_mode() throws the buttons away and creates new ones, so handlers and shortcuts given
 * through connect() go with the old actions and must be connected again after each change. Fitting
 * works by trial: set_responsive_mode() applies one look after another and measures the layout.
 * The window's size is remembered, so that new buttons or a new style sheet can be fitted without
 * the caller.
 */
#include "interface/button_bar.h"

#include "i18n.h"
#include "interface/themes.h"
#include "modes/base_mode.h"
#include "resources.h"

#include <QAction>
#include <QEvent>
#include <QLayout>
#include <QTimer>

namespace tarn {

ButtonBar::ButtonBar(QWidget *parent) : QToolBar(parent)
{
    setMovable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(64, 64));
    // Keeps a right click from reaching the main window's menu of tool bars, where the bar could
    // be hidden.
    setContextMenuPolicy(Qt::PreventContextMenu);
    setObjectName(QStringLiteral("StandardToolBar"));
    reset();
}

void ButtonBar::reset()
{
    for (QAction *action : actions()) {
        removeAction(action);
        // Separators and named buttons have the bar as their parent; an action owned elsewhere is
        // only taken off the bar. Deletion waits for the event loop, because a handler of one of
        // these very actions may be what changes the mode.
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
    // The size is invalid until set_responsive_mode() has been called once; there is nothing to
    // fit to before that.
    if (m_window_size.isValid())
        set_responsive_mode(m_window_size.width(), m_window_size.height());
}

QAction *ButtonBar::addAction(const QString &name, const QString &display_name,
                              const QString &tool_text)
{
    // The bar becomes the action's parent so that reset() deletes it. The name serves as icon
    // name, object name and map key; a name added twice leaves two buttons, of which slot_map
    // knows the later one only.
    auto *action = new QAction(load_theme_icon(name, m_theme), display_name, this);
    action->setToolTip(tool_text);
    action->setObjectName(name);
    QToolBar::addAction(action);
    slot_map.insert(name, action);
    slot_order << name;
    return action;
}

void ButtonBar::set_theme_icons(const QString &theme)
{
    m_theme = theme;
    for (auto button = slot_map.cbegin(); button != slot_map.cend(); ++button)
        button.value()->setIcon(load_theme_icon(button.key(), theme));
}

void ButtonBar::connect(const QString &name, std::function<void(bool)> handler,
                        const QString &shortcut)
{
    // An unknown name gives null, so a handler for a button that the current mode lacks is dropped
    // silently.
    QAction *action = slot_map.value(name);
    if (!action)
        return;
    QObject::connect(action, &QAction::triggered, this,
                     [handler = std::move(handler)](bool checked) { handler(checked); });
    if (!shortcut.isEmpty()) {
        // "+" is a shifted key on many keyboards (US, UK): Ctrl with the key
        // alone, "=", zooms in as well.
        QList<QKeySequence> keys{QKeySequence(shortcut)};
        if (keys.first() == QKeySequence(QStringLiteral("Ctrl++")))
            keys << QKeySequence(QStringLiteral("Ctrl+="));
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
    }
}

void ButtonBar::set_responsive_mode(int width, int height)
{
    m_window_size = QSize(width, height);
    // The size for the window's shape first, kept when every button fits.
    Look look{64, DEFAULT_FONT_SIZE, true};
    // A window of 1000 by 700 starts with icons of 48, one of 900 by 500 with 32. A height of
    // exactly 600 meets neither condition and keeps 64.
    if (width < 1124 && height > 600)
        look = {48, DEFAULT_FONT_SIZE, true};
    else if (height < 600 && width < 940)
        look = {32, 10, true};
    // apply() leaves its look set whatever it answers, so the first one that fits stays. When none
    // fits, the last and smallest remains.
    if (apply(look, width))
        return;
    // Otherwise the largest icons with which every button fits: the labels
    // shrink with the smallest icons, then the buttons draw closer together,
    // then the labels go.
    for (const Look &smaller :
         {Look{64, DEFAULT_FONT_SIZE, true}, Look{48, DEFAULT_FONT_SIZE, true}, Look{32, 10, true},
          Look{32, 10, true, true}, Look{32, 10, false, true}, Look{24, 10, false, true}})
        if (apply(smaller, width))
            return;
}

void ButtonBar::changeEvent(QEvent *event)
{
    QToolBar::changeEvent(event);
    // A new application style sheet changes the buttons' padding and fonts:
    // measured again once every button has taken it on.
    if (event->type() == QEvent::StyleChange && !m_applying && m_window_size.isValid() &&
        !m_refit_queued) {
        // Several style changes before the timer fires lead to a single refit.
        m_refit_queued = true;
        QTimer::singleShot(0, this, [this] {
            m_refit_queued = false;
            set_responsive_mode(m_window_size.width(), m_window_size.height());
        });
    }
}

bool ButtonBar::apply(const Look &look, int width)
{
    setIconSize(QSize(look.icon_size, look.icon_size));
    setToolButtonStyle(look.labels ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    // Setting a style sheet restyles the buttons, so it is done only for a change. The test for an
    // empty sheet covers the first call, when the members may already equal the look asked for.
    if (look.font_size != m_label_font_size || look.close != m_close || styleSheet().isEmpty()) {
        m_label_font_size = look.font_size;
        m_close = look.close;
        QString sheet = QStringLiteral("QWidget{font-size: %1px;}").arg(look.font_size);
        if (look.close)
            sheet += QStringLiteral("QToolBar{spacing: 1px; padding: 1px;}"
                                    "QToolButton{padding: 1px;}"
                                    "QToolBar::separator{margin: 4px 2px;}");
        // The bar's own sheet raises StyleChange as well. Without this flag changeEvent() would
        // queue a refit for it, and trying looks there could queue the next one without end.
        m_applying = true;
        setStyleSheet(sheet);
        m_applying = false;
    }
    // Layouts cache their size hint; it is dropped here so that the look just set is what gets
    // measured.
    layout()->invalidate();
    return layout()->sizeHint().width() <= width;
}

} // namespace tarn

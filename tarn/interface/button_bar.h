#pragma once

#include <QMap>
#include <QToolBar>

#include <functional>

namespace tarn {

class BaseMode;

// The row of large labelled buttons across the top of the window: fixed
// buttons around the current mode's own.
class ButtonBar : public QToolBar
{
    Q_OBJECT

public:
    explicit ButtonBar(QWidget *parent);

    // Button name → its action, in the order the buttons were added.
    // ("slots" itself is a Qt keyword.)
    QMap<QString, QAction *> slot_map;
    QStringList slot_order;

    void reset();
    void change_mode(BaseMode &mode);
    QAction *addAction(const QString &name, const QString &display_name, const QString &tool_text);
    void connect(const QString &name, std::function<void(bool)> handler,
                 const QString &shortcut = {});
    // Picks icon and label sizes for the window's size such that every
    // button fits in the window's width.
    void set_responsive_mode(int width, int height);

    int label_font_size() const { return m_label_font_size; }
    // Draws every button's image in the colours of the look `theme`.
    void set_theme_icons(const QString &theme);

protected:
    void changeEvent(QEvent *event) override;

private:
    struct Look
    {
        int icon_size;
        int font_size;
        bool labels;
        // Buttons drawn closer together.
        bool close = false;
    };
    // Sets the look; answers whether every button then fits in `width`.
    bool apply(const Look &look, int width);

    int m_label_font_size = 14;
    QString m_theme;
    QSize m_window_size;
    bool m_close = false;
    bool m_applying = false;
    bool m_refit_queued = false;
};

} // namespace tarn

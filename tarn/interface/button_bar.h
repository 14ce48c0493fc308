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
    void set_responsive_mode(int width, int height);

    int label_font_size() const { return m_label_font_size; }

private:
    int m_label_font_size = 14;
};

} // namespace tarn

#pragma once

#include <QString>

#include <functional>

namespace tarn {

// One button of a mode: how the bar shows it and what it triggers.
struct Action
{
    QString name;         // key in the button bar, and the name of its image
    QString display_name; // label under the icon (translated)
    QString description;  // tool tip (translated)
    std::function<void(bool)> handler;
    QString shortcut; // in Qt's text form, such as "F5"
};

} // namespace tarn

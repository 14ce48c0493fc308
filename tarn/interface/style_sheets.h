#pragma once

#include <QString>

namespace tarn {

// The three application style sheets, read once at start-up (DAY_STYLE,
// NIGHT_STYLE and CONTRAST_STYLE). Throws tarn::Error when one is missing.
struct StyleSheets
{
    QString day;
    QString night;
    QString contrast;

    static StyleSheets load();

    // "contrast" and "night" name their sheets; any other name means day.
    const QString &for_theme(const QString &theme) const;
};

} // namespace tarn

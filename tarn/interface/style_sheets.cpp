/*
 * Loads the three style sheets and hands out references into the struct, which must outlive them.
 */
#include "interface/style_sheets.h"

#include "resources.h"

namespace tarn {

StyleSheets StyleSheets::load()
{
    // The order must match the members: day, night, contrast.
    return {load_stylesheet(QStringLiteral("day.css")), load_stylesheet(QStringLiteral("night.css")),
            load_stylesheet(QStringLiteral("contrast.css"))};
}

const QString &StyleSheets::for_theme(const QString &theme) const
{
    if (theme == QLatin1String("contrast"))
        return contrast;
    if (theme == QLatin1String("night"))
        return night;
    return day;
}

} // namespace tarn

#pragma once

#include <QHash>
#include <QString>

namespace tarn {

// The device panes' font size in points for each zoom step of the window.
inline const QHash<QString, int> PANE_ZOOM_SIZES{
    {QStringLiteral("xs"), 8},   {QStringLiteral("s"), 10},  {QStringLiteral("m"), 14},
    {QStringLiteral("l"), 16},   {QStringLiteral("xl"), 18}, {QStringLiteral("xxl"), 24},
    {QStringLiteral("xxxl"), 28}};

// Whether this build has the chart library, and so the plotter.
#ifdef TARN_CHARTS
inline constexpr bool CHARTS = true;
#else
inline constexpr bool CHARTS = false;
#endif

} // namespace tarn

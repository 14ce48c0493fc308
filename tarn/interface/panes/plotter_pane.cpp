#ifdef TARN_CHARTS

#include "interface/panes/plotter_pane.h"

#include "i18n.h"

#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarn {

using namespace QtCharts;

QString y_label_format(double max_y)
{
    // "%d" would take the double as an int: beyond its range labels read 0.
    // The ticks fall on halves of the range, so whole numbers and halves are
    // written out in full; beyond 10^9 only an exponent keeps them narrow.
    if (max_y <= 5)
        return QStringLiteral("%2.2f");
    return max_y <= MAX_WRITTEN_OUT ? QStringLiteral("%.10g") : QStringLiteral("%.3g");
}

PlotterPane::PlotterPane(QWidget *parent)
    // The view gets its chart at construction: one made by the default constructor would be
    // dropped, not deleted, when another is set.
    : QChartView(new QChart, parent), chart(QChartView::chart()), axis_x(new QValueAxis(chart)),
      axis_y(new QValueAxis(chart))
{
    chart->legend()->hide();
    axis_x->setRange(0, max_x);
    // The points are counted, not timed: the axis is named, its ticks are not.
    axis_x->setLabelsVisible(false);
    axis_x->setTitleText(_("time"));
    axis_y->setRange(-max_y, max_y);
    axis_y->setLabelFormat(y_label_format(max_y));
    chart->addAxis(axis_x, Qt::AlignBottom);
    chart->addAxis(axis_y, Qt::AlignLeft);
    add_line();
    setRenderHint(QPainter::Antialiasing);
    setObjectName(QStringLiteral("plotterpane"));
    // Smaller, the chart elides its labels and titles to "…".
    setMinimumSize(MINIMUM_WIDTH, MINIMUM_HEIGHT);
}

void PlotterPane::add_line()
{
    auto *line = new QLineSeries(chart);
    chart->addSeries(line);
    line->attachAxis(axis_x);
    line->attachAxis(axis_y);
    series.push_back(line);
    data.emplace_back(std::size_t(max_x), 0.0);
}

void PlotterPane::process_bytes(const QByteArray &chunk)
{
    if (flooded)
        return;
    if (chunk.size() > FLOOD_SIZE) {
        flooded = true;
        emit data_flood();
        return;
    }
    bool added = false;
    for (const QByteArray &line : input.feed(chunk)) {
        if (const std::optional<PlotTuple> values = parse_tuple_line(line)) {
            record(*values);
            added = true;
        }
    }
    // The chart paints only when the event loop runs: drawing once per chunk
    // shows the same as drawing after every tuple.
    if (added) {
        if (!chart->title().isEmpty())
            chart->setTitle(QString());
        redraw();
    }
}

void PlotterPane::add_data(const PlotTuple &values)
{
    record(values);
    redraw();
}

void PlotterPane::record(const PlotTuple &values)
{
    raw_data.push_back(values);
    while (series.size() < values.size())
        add_line();
    while (series.size() > values.size()) {
        QLineSeries *extra = series.back();
        chart->removeSeries(extra);
        delete extra;
        series.pop_back();
        data.pop_back();
    }
    // Values that are not finite are recorded, but set no scale.
    double largest = 0;
    for (std::size_t line = 0; line < values.size(); ++line) {
        std::deque<double> &buffer = data[line];
        buffer.push_front(values[line].value);
        for (const double value : buffer)
            if (std::isfinite(value))
                largest = std::max(largest, std::abs(value));
        if (buffer.size() > std::size_t(max_x))
            buffer.pop_back();
    }
    if (largest <= y_ranges.back()) {
        max_y = *std::find_if(y_ranges.begin(), y_ranges.end(),
                              [largest](double range) { return range >= largest; });
    } else if (largest > max_y) {
        max_y = std::min(max_y * 2, std::numeric_limits<double>::max());
    } else if (largest < max_y / 2) {
        max_y /= 2;
    }
}

void PlotterPane::redraw()
{
    axis_y->setRange(-max_y, max_y);
    axis_y->setLabelFormat(y_label_format(max_y));
    for (std::size_t line = 0; line < series.size(); ++line) {
        const std::deque<double> &buffer = data[line];
        QVector<QPointF> points;
        points.reserve(int(buffer.size()));
        int x = 0;
        for (auto value = buffer.rbegin(); value != buffer.rend(); ++value, ++x) {
            // A line cannot be drawn to infinity: such points sit at the edge.
            const double shown = std::isnan(*value) ? 0.0 : std::clamp(*value, -max_y, max_y);
            points.append(QPointF(x, std::isfinite(*value) ? *value : shown));
        }
        series[line]->replace(points);
    }
}

void PlotterPane::show_notice(const QString &text)
{
    chart->setTitle(text);
}

void PlotterPane::set_theme(const QString &theme)
{
    if (theme == QLatin1String("day"))
        chart->setTheme(QChart::ChartThemeLight);
    else if (theme == QLatin1String("night"))
        chart->setTheme(QChart::ChartThemeDark);
    else
        chart->setTheme(QChart::ChartThemeHighContrast);
}

} // namespace tarn

#endif

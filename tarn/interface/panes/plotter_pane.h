#pragma once

#ifdef TARN_CHARTS

#include "interface/panes/plot_data.h"

#include <QtCharts/QChartView>

#include <deque>
#include <vector>

namespace QtCharts {
class QChart;
class QLineSeries;
class QValueAxis;
} // namespace QtCharts

namespace tarn {

// The largest half-range whose labels are written out in full.
inline constexpr double MAX_WRITTEN_OUT = 1e9;

// The printf format of the vertical axis' labels for the half-range `max_y`:
// two decimals up to 5, numbers written out in full up to MAX_WRITTEN_OUT,
// and three significant digits with an exponent beyond, which fits any double.
QString y_label_format(double max_y);

// A live line chart of the tuples that the board prints, one line per value
// of a tuple, the last 100 values of each.
class PlotterPane : public QtCharts::QChartView
{
    Q_OBJECT

public:
    // A chunk longer than this is a flood.
    static constexpr int FLOOD_SIZE = 1024;
    // The smallest size at which a notice, the labels and the axis title
    // can all be read.
    static constexpr int MINIMUM_WIDTH = 280;
    static constexpr int MINIMUM_HEIGHT = 220;

    explicit PlotterPane(QWidget *parent = nullptr);

    PlotterInput input;
    std::vector<PlotTuple> raw_data;
    int max_x = 100;
    double max_y = 1000;
    bool flooded = false;
    std::vector<std::deque<double>> data;
    std::vector<QtCharts::QLineSeries *> series;
    const std::vector<double> y_ranges{1, 5, 10, 25, 50, 100, 250, 500, 1000};
    QtCharts::QChart *chart;
    QtCharts::QValueAxis *axis_x;
    QtCharts::QValueAxis *axis_y;

    void process_bytes(const QByteArray &data);
    void add_data(const PlotTuple &values);
    void set_theme(const QString &theme);
    // A line of the editor's own above the chart, such as a lost connection;
    // the next tuple takes it away.
    void show_notice(const QString &text);

signals:
    void data_flood();

private:
    // Records a tuple and rescales; the lines are drawn by redraw().
    void record(const PlotTuple &values);
    void redraw();
    void add_line();
};

} // namespace tarn

#endif

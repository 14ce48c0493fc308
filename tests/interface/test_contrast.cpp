// The contrast look: every text and icon at least 7:1 against what it is
// drawn on (the WCAG contrast ratio).

#include "interface/themes.h"
#include "resources.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

using namespace tarn;

namespace {

// Each channel is first turned from its gamma-coded value into linear light, then weighted by how
// bright the eye sees it. The weights add up to 1, so black gives 0 and white gives 1.
double luminance(const QColor &colour)
{
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

// The lighter colour always goes on top, so the order of the arguments does not matter and the
// result is never below 1. Black on white gives (1 + 0.05) / (0 + 0.05) = 21, two equal colours
// give 1. The added 0.05 also keeps the divisor above zero for black.
double ratio(const QColor &one, const QColor &other)
{
    const double a = luminance(one) + 0.05;
    const double b = luminance(other) + 0.05;
    return std::max(a, b) / std::min(a, b);
}

constexpr double MINIMUM = 7.0;

} // namespace

class TestContrast : public QObject
{
    Q_OBJECT

private slots:
    void editor_styles_and_parts()
    {
        const ContrastTheme theme;
        // Each style is measured against its own paper, not the common one, and a failure names
        // the style.
        for (const auto &[name, font] : theme.styles())
            QVERIFY2(ratio(QColor(font.color), QColor(font.paper)) >= MINIMUM, qPrintable(name));
        const ThemeColours &colours = theme.colours();
        QVERIFY(ratio(colours.Caret, colours.Margin) >= MINIMUM); // line numbers
        QVERIFY(ratio(colours.BraceForeground, colours.BraceBackground) >= MINIMUM);
        QVERIFY(ratio(colours.UnmatchedBraceForeground, colours.UnmatchedBraceBackground) >=
                MINIMUM);
        // The current line is framed, its text stays on the paper.
        QVERIFY(colours.CaretLineFrame > 0);
    }

    // The call tip's text and its current argument on the tip's box: at
    // least 7:1 in the contrast look, 4.5:1 in the others.
    void call_tips_data()
    {
        // The limit is a column of its own because only the contrast row has to reach MINIMUM.
        QTest::addColumn<QString>("theme");
        QTest::addColumn<double>("minimum");
        QTest::newRow("day") << "day" << 4.5;
        QTest::newRow("night") << "night" << 4.5;
        QTest::newRow("contrast") << "contrast" << MINIMUM;
    }

    void call_tips()
    {
        QFETCH(QString, theme);
        QFETCH(double, minimum);
        const ThemeColours &colours = theme_for_name(theme).colours();
        QVERIFY(ratio(colours.CallTipForeground, colours.CallTipBackground) >= minimum);
        QVERIFY(ratio(colours.CallTipHighlight, colours.CallTipBackground) >= minimum);
        // A box of the paper's colour would not stand out from the text.
        QVERIFY(colours.CallTipBackground != colours.Paper);
    }

    void style_sheet_texts()
    {
        // The palette is read from the source tree, not from the built-in resources. If the group
        // were missing, all colours would come out invalid and count as black, and the first pair
        // would fail with a ratio of 1.
        QSettings palettes(TARN_SOURCE_DIR "/tarn/resources/css/palettes.ini",
                           QSettings::IniFormat);
        palettes.beginGroup("contrast");
        const auto colour = [&](const char *key) { return QColor(palettes.value(key).toString()); };
        const QList<QPair<const char *, const char *>> pairs{
            {"text", "window"},
            {"text", "bar"},
            {"text", "paper"},
            {"text", "tab"},
            {"text", "hover"},
            {"text", "tooltip"},
            {"muted-text", "bar"},
            {"muted-text", "tab"},
            {"disabled-text", "window"},
            {"disabled-text", "bar"},
            {"selected-text", "selection"},
        };
        for (const auto &[text, background] : pairs)
            QVERIFY2(ratio(colour(text), colour(background)) >= MINIMUM,
                     qPrintable(QString("%1 on %2").arg(text, background)));
    }

    // The dark looks draw the light copies of the images on black bars.
    void light_icons()
    {
        const QDir light(path("light", "images/"));
        const QStringList images = light.entryList({"*.svg"});
        // Guards the loop below, which would pass without checking anything if the directory were
        // empty or not found.
        QVERIFY(images.contains("modes.svg") && images.contains("quit.svg") &&
                images.contains("close-tab.svg"));
        const QRegularExpression colour("#[0-9a-fA-F]{6}");
        for (const QString &image : images) {
            QFile file(light.filePath(image));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString svg = QString::fromUtf8(file.readAll());
            // currentColor is no fixed colour, so the ratio could not be measured for it. Only
            // six-digit hex colours are collected. On black a colour needs a luminance of at least
            // 7 * 0.05 - 0.05 = 0.30.
            QVERIFY2(!svg.contains("currentColor"), qPrintable(image));
            for (auto match = colour.globalMatch(svg); match.hasNext();)
                QVERIFY2(ratio(QColor(match.next().captured()), Qt::black) >= MINIMUM,
                         qPrintable(image));
        }
        // Equal cache keys mean the very same icon, not just one that looks alike. The contrast
        // look therefore has to give another icon than load_icon(), while the day look has to hand
        // out the shared one.
        QVERIFY(!load_theme_icon("quit", "contrast").isNull());
        QVERIFY(load_theme_icon("quit", "contrast").cacheKey() != load_icon("quit").cacheKey());
        QCOMPARE(load_theme_icon("quit", "day").cacheKey(), load_icon("quit").cacheKey());
    }
};

QTEST_MAIN(TestContrast)
#include "test_contrast.moc"

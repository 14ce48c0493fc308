#pragma once

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QString>

#include <utility>
#include <vector>

class QsciLexer;

namespace tarn {

inline constexpr int DEFAULT_FONT_SIZE = 14;
inline constexpr char FONT_NAME[] = "Source Code Pro";
inline constexpr char FONT_FILENAME_PATTERN[] = "SourceCodePro-{variant}.otf";
inline constexpr const char *FONT_VARIANTS[] = {"Bold",    "BoldIt",   "It",
                                                "Regular", "Semibold", "SemiboldIt"};

// The look of one lexer style. Bold styles use the Semibold face.
class Font
{
public:
    explicit Font(QString color = QStringLiteral("#181818"),
                  QString paper = QStringLiteral("#FEFEF7"), bool bold = false,
                  bool italic = false);

    QString color;
    QString paper;
    bool bold;
    bool italic;

    QString stylename() const;
    QFont load(int size = DEFAULT_FONT_SIZE) const;

    // The process's font database: the system's Source Code Pro when it has
    // every face, else filled from the six bundled font files on first use.
    // Throws tarn::Error when a bundled font file is missing.
    static QFontDatabase &get_database();
};

// The colours of the editor's parts besides the lexer styles.
struct ThemeColours
{
    QColor Paper;
    QColor Caret;
    QColor Margin;
    QColor IndicatorError;
    QColor IndicatorStyle;
    QColor IndicatorWordMatch;
    QColor DebugStyle;
    QColor BreakpointMarker;
    QColor BraceBackground;
    QColor BraceForeground;
    QColor UnmatchedBraceBackground;
    QColor UnmatchedBraceForeground;
    // The current line: its background, or with a frame width its frame.
    QColor CaretLine;
    int CaretLineFrame = 0;
    // Call tips: their box, their text and the argument being typed.
    QColor CallTipBackground;
    QColor CallTipForeground;
    QColor CallTipHighlight;
};

// A lexer theme: a style table (lexer style name → Font) and the colours.
class Theme
{
public:
    virtual ~Theme() = default;
    virtual const std::vector<std::pair<QString, Font>> &styles() const = 0;
    virtual const ThemeColours &colours() const = 0;

    // Sets the default font on every style, then the table's colours, papers
    // and fonts on the styles that the lexer has.
    void apply_to(QsciLexer &lexer) const;
};

class DayTheme : public Theme
{
public:
    const std::vector<std::pair<QString, Font>> &styles() const override;
    const ThemeColours &colours() const override;
};

class NightTheme : public Theme
{
public:
    const std::vector<std::pair<QString, Font>> &styles() const override;
    const ThemeColours &colours() const override;
};

class ContrastTheme : public Theme
{
public:
    const std::vector<std::pair<QString, Font>> &styles() const override;
    const ThemeColours &colours() const override;
};

// "night" and "contrast" name their themes; any other name means day.
const Theme &theme_for_name(const QString &name);

} // namespace tarn

/*
 * Holds the colour and font tables of the day, night and contrast looks and applies one to a
 * QScintilla lexer. theme_for_name() picks a Theme, and its apply_to() walks styles(), turns each
 * style name into the Python lexer's number and sets colour, paper and font there. Fonts come from
 * Font::load(), which asks get_database() only for a face and size it has not cached. Tables,
 * themes, font cache and database are function-local statics, built on first use and then shared
 * by the whole process.
 */
#include "interface/themes.h"

#include "resources.h"

#include <QHash>
#include <Qsci/qscilexerpython.h>

namespace tarn {

namespace {

using StyleTable = std::vector<std::pair<QString, Font>>;

// Rows of names that share one Font, in table order.
StyleTable expand(const std::vector<std::pair<QStringList, Font>> &rows)
{
    // A row of "Comment" and "CommentBlock" with one Font becomes two pairs, each with its own
    // copy of that Font. Duplicate names are kept, and in apply_to() the later pair would win.
    StyleTable table;
    for (const auto &[names, font] : rows)
        for (const QString &name : names)
            table.emplace_back(name, font);
    return table;
}

// The Python lexer's style number for each style name of the tables.
int style_number(const QsciLexer &lexer, const QString &name)
{
    // Keys must match the names in the theme tables letter for letter. A table name without an
    // entry here gets -1 below, so apply_to() passes over it and the style gets only the default
    // font.
    static const QHash<QString, int> numbers{
        {"Default", QsciLexerPython::Default},
        {"Comment", QsciLexerPython::Comment},
        {"Number", QsciLexerPython::Number},
        {"DoubleQuotedString", QsciLexerPython::DoubleQuotedString},
        {"SingleQuotedString", QsciLexerPython::SingleQuotedString},
        {"Keyword", QsciLexerPython::Keyword},
        {"TripleSingleQuotedString", QsciLexerPython::TripleSingleQuotedString},
        {"TripleDoubleQuotedString", QsciLexerPython::TripleDoubleQuotedString},
        {"ClassName", QsciLexerPython::ClassName},
        {"FunctionMethodName", QsciLexerPython::FunctionMethodName},
        {"Operator", QsciLexerPython::Operator},
        {"Identifier", QsciLexerPython::Identifier},
        {"CommentBlock", QsciLexerPython::CommentBlock},
        {"UnclosedString", QsciLexerPython::UnclosedString},
        {"HighlightedIdentifier", QsciLexerPython::HighlightedIdentifier},
        {"Decorator", QsciLexerPython::Decorator},
    };
    // QScintilla gives an empty description for a style number that a lexer does not use, so a
    // known name still yields -1 when this lexer lacks the style.
    const int style = numbers.value(name, -1);
    return style >= 0 && !lexer.description(style).isEmpty() ? style : -1;
}

} // namespace

Font::Font(QString color, QString paper, bool bold, bool italic)
    : color(std::move(color)), paper(std::move(paper)), bold(bold), italic(italic)
{
}

QString Font::stylename() const
{
    // The combined case comes first, since bold italic would otherwise stop at the plain Semibold
    // test. The strings must be the font's own style names, which the database lookup uses.
    if (bold && italic)
        return QStringLiteral("Semibold Italic");
    if (bold)
        return QStringLiteral("Semibold");
    if (italic)
        return QStringLiteral("Italic");
    return QStringLiteral("Regular");
}

namespace {

// The system's own Source Code Pro (Debian's fonts-adobe-sourcecodepro, for
// one) serves when it has every face the editor draws with.
bool system_has_the_faces()
{
    const QStringList styles = QFontDatabase().styles(QLatin1String(FONT_NAME));
    for (const char *style : {"Regular", "Italic", "Semibold", "Semibold Italic"}) {
        if (!styles.contains(QLatin1String(style)))
            return false;
    }
    return true;
}

} // namespace

QFontDatabase &Font::get_database()
{
    // The static initialiser runs the lambda once, so the fonts are registered a single time. If
    // load_font_data() throws, the initialisation does not count as done and the next call tries
    // again.
    static QFontDatabase *database = [] {
        if (!system_has_the_faces()) {
            for (const char *variant : FONT_VARIANTS) {
                // The variant "It", for example, gives "SourceCodePro-It.otf".
                const QString name =
                    QString::fromLatin1(FONT_FILENAME_PATTERN)
                        .replace(QStringLiteral("{variant}"), QLatin1String(variant));
                QFontDatabase::addApplicationFontFromData(load_font_data(name));
            }
        }
        static QFontDatabase filled;
        return &filled;
    }();
    return *database;
}

QFont Font::load(int size) const
{
    // Every tab asks for the same few faces for each of its styles.
    static QHash<QPair<QString, int>, QFont> loaded;
    // Colour and paper are left out of the key because they do not affect the QFont: by day,
    // Comment and Number share one "Regular" entry at size 14.
    const QPair<QString, int> key(stylename(), size);
    auto found = loaded.constFind(key);
    if (found == loaded.constEnd())
        found = loaded.insert(key,
                              get_database().font(QString::fromLatin1(FONT_NAME), key.first, size));
    return *found;
}

void Theme::apply_to(QsciLexer &lexer) const
{
    // Regular at the default size. It goes on first so that the loop over styles() can replace it,
    // as it does with Semibold for Keyword; the other way round it would undo the bold face.
    const QFont default_font = Font().load();
    for (int style = 0; style < 128; ++style)
        if (!lexer.description(style).isEmpty())
            lexer.setFont(default_font, style);
    lexer.setDefaultFont(default_font);
    for (const auto &[name, font] : styles()) {
        const int style = style_number(lexer, name);
        // QsciLexer reads -1 as every style, so letting an unknown name through would repaint the
        // whole lexer with this row.
        if (style < 0)
            continue;
        lexer.setColor(QColor(font.color), style);
        // Carries the paper past the end of the line's text to the edge of the view.
        lexer.setEolFill(true, style);
        lexer.setPaper(QColor(font.paper), style);
        lexer.setFont(font.load(), style);
    }
}

// Expands eleven rows into sixteen pairs once; later calls return the same table, so the reference
// stays valid. Keyword is the one bold row, and UnclosedString the one with a paper of its own,
// which makes it stand out.
const StyleTable &DayTheme::styles() const
{
    static const StyleTable table = expand({
        {{"Default", "Identifier"}, Font("#181818", "#FEFEF7")},
        {{"Comment", "CommentBlock"}, Font("gray", "#FEFEF7")},
        {{"Keyword"}, Font("#005050", "#FEFEF7", true)},
        {{"SingleQuotedString", "DoubleQuotedString"}, Font("#800000", "#FEFEF7")},
        {{"TripleSingleQuotedString", "TripleDoubleQuotedString"}, Font("#060", "#FEFEF7")},
        {{"Number"}, Font("#00008B", "#FEFEF7")},
        {{"Decorator"}, Font("#cc6600", "#FEFEF7")},
        {{"Operator"}, Font("#400040", "#FEFEF7")},
        {{"FunctionMethodName", "ClassName"}, Font("#0000a0", "#FEFEF7")},
        {{"HighlightedIdentifier"}, Font("#0000a0", "#FEFEF7")},
        {{"UnclosedString"}, Font("#181818", "#FFDDDD")},
    });
    return table;
}

// The values are matched to ThemeColours by position: the fourteenth, 0, is CaretLineFrame, so
// CaretLine #EDECDC is a background. A field added in the middle of the struct shifts the values
// after it in all three themes.
const ThemeColours &DayTheme::colours() const
{
    static const ThemeColours colours{QColor("#FEFEF7"),   QColor("#181818"),
                                      QColor("#EEE"),      QColor("red"),
                                      QColor("blue"),      QColor("lightGrey"),
                                      QColor("#ffcc33"),   QColor("#D80000"),
                                      QColor("lightGrey"), QColor("blue"),
                                      QColor("#FFDDDD"),   QColor("black"),
                                      QColor("#EDECDC"),   0,
                                      QColor("#fffbe0"),   QColor("#181818"),
                                      QColor("#0000a0")};
    return colours;
}

// The names are the same as in the day table. A style dropped here would keep the colours it had
// before, as apply_to() resets only fonts.
const StyleTable &NightTheme::styles() const
{
    static const StyleTable table = expand({
        {{"Default", "Identifier"}, Font("#DDD", "#222")},
        {{"Comment", "CommentBlock"}, Font("#969896", "#222")},
        {{"Keyword"}, Font("#73a46a", "#222", true)},
        {{"SingleQuotedString", "DoubleQuotedString"}, Font("#f0c674", "#222")},
        {{"TripleSingleQuotedString", "TripleDoubleQuotedString"}, Font("#f0c674", "#222")},
        {{"Number"}, Font("#b5bd68", "#222")},
        {{"Decorator"}, Font("#cc6666", "#222")},
        {{"Operator"}, Font("#b294bb", "#222")},
        {{"FunctionMethodName", "ClassName"}, Font("#81a2be", "#222")},
        {{"HighlightedIdentifier"}, Font("#de935f", "#222")},
        {{"UnclosedString"}, Font("#181818", "#c93827")},
    });
    return table;
}

const ThemeColours &NightTheme::colours() const
{
    static const ThemeColours colours{QColor("#222"),    QColor("#c6c6c6"),
                                      QColor("#424446"), QColor("#c93827"),
                                      QColor("#2f5692"), QColor("#f14721"),
                                      QColor("#444"),    QColor("#c93827"),
                                      QColor("#ed1596"), QColor("#222"),
                                      QColor("#c93827"), QColor("#222"),
                                      QColor("#303030"), 0,
                                      QColor("#3a3a3a"), QColor("#dddddd"),
                                      QColor("#f0c674")};
    return colours;
}

const StyleTable &ContrastTheme::styles() const
{
    static const StyleTable table = expand({
        {{"Default", "Identifier"}, Font("#fff", "black")},
        {{"Comment", "CommentBlock"}, Font("#AAA", "black")},
        {{"Keyword"}, Font("#EEE", "black", true)},
        {{"SingleQuotedString", "DoubleQuotedString"}, Font("#AAA", "black")},
        {{"TripleSingleQuotedString", "TripleDoubleQuotedString"}, Font("#CCC", "black")},
        {{"Number"}, Font("#AAA", "black")},
        {{"Decorator"}, Font("#cccccc", "black")},
        {{"Operator"}, Font("#CCC", "black")},
        {{"FunctionMethodName", "ClassName"}, Font("#AAA", "black")},
        {{"HighlightedIdentifier"}, Font("#ffffff", "black")},
        // Dark text on light paper, as in the other looks, at full contrast.
        {{"UnclosedString"}, Font("black", "lightGrey")},
    });
    return table;
}

const ThemeColours &ContrastTheme::colours() const
{
    // The current line is framed: a background would dim its text.
    static const ThemeColours colours{QColor("black"),     QColor("white"),
                                      QColor("#333"),      QColor("white"),
                                      QColor("cyan"),      QColor("grey"),
                                      QColor("#666"),      QColor("lightGrey"),
                                      QColor("white"),     QColor("black"),
                                      QColor("cyan"),      QColor("black"),
                                      QColor("lightGrey"), 2,
                                      QColor("#111"),      QColor("white"),
                                      QColor("yellow")};
    return colours;
}

// Matches case too, so "Night" gives day. The themes hold no data and live until the process ends,
// so callers may keep the reference.
const Theme &theme_for_name(const QString &name)
{
    static const DayTheme day;
    static const NightTheme night;
    static const ContrastTheme contrast;
    if (name == QLatin1String("night"))
        return night;
    if (name == QLatin1String("contrast"))
        return contrast;
    return day;
}

} // namespace tarn

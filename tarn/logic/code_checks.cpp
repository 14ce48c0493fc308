/*
 * Runs pyflakes, pycodestyle and black on a text through PythonTools and turns the findings into
 * records grouped by 0-based line. check_source passes the JSON reports through
 * TarnFlakeCodeReporter, then drops warnings caused by its own import expansion or by known
 * builtins. check_style lets the style checker read a temporary copy and parses its report line by
 * line. check_style_of_parsed_text needs the result of check_source first, because a syntax error
 * found there limits which lines are checked for style.
 */
#include "logic/code_checks.h"

#include "i18n.h"
#include "logic/python_tools.h"
#include "logic/text_file.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryFile>

#include <algorithm>
#include <optional>

namespace tarn {

// For "x.py:3:1: E303 too many blank lines (3)" the captures are "3", "1" and everything from
// "E303" on.
const QRegularExpression STYLE_REGEX(QStringLiteral(R"(.*:(\d+):(\d+):\s+(.*))"));
const QRegularExpression FLAKE_REGEX(QStringLiteral(R"(.*:(\d+):\s+(.*))"));
const QRegularExpression
    EXPAND_FALSE_POSITIVE(QStringLiteral(R"(^'microbit\.(\w+)' imported but unused$)"));
const QString EXPANDED_IMPORT = QStringLiteral(
    "from microbit import pin15, pin2, pin0, pin1,  pin3, pin6, pin4, i2c, pin5, pin7, pin8, "
    "Image, pin9, pin14, pin16, reset, pin19, temperature, sleep, pin20, button_a, button_b, "
    "running_time, accelerometer, display, uart, spi, panic, pin13, pin12, pin11, pin10, "
    "compass");
// The style checker matches these as prefixes, so "E24" covers E241 and E242 alike.
const QStringList STYLE_IGNORES{
    QStringLiteral("E121"), QStringLiteral("E123"), QStringLiteral("E126"), QStringLiteral("E226"),
    QStringLiteral("E203"), QStringLiteral("E302"), QStringLiteral("E305"), QStringLiteral("E24"),
    QStringLiteral("E704"), QStringLiteral("W291"), QStringLiteral("W292"), QStringLiteral("W293"),
    QStringLiteral("W391"), QStringLiteral("W503")};

namespace {

const QString MICROBIT_STAR_IMPORT = QStringLiteral("from microbit import *");
// The style checker's description of E303.
const QRegularExpression
    TOO_MANY_BLANK_LINES(QStringLiteral(R"(^too many blank lines \((\d+)\)$)"));

// black's settings: its line length and the oldest Python it writes for.
constexpr int TIDY_LINE_LENGTH = 88;
const QString TIDY_OLDEST_TARGET = QStringLiteral("PY36");

// Matches from the first character only, while text may follow the match. Without the anchor, the
// search could skip a line break, which "." does not match, and take a later line of a message for
// the report.
QRegularExpressionMatch match_at_start(const QRegularExpression &pattern, const QString &text)
{
    return pattern.match(text, 0, QRegularExpression::NormalMatch,
                         QRegularExpression::AnchoredMatchOption);
}

} // namespace

// Line and column stay 0, so the record lands on the first line. syntax_error stays false, so
// check_style_of_parsed_text does not cut the text because of it.
void TarnFlakeCodeReporter::unexpected_error(const QString &filename, const QString &message)
{
    CheckRecord record;
    record.message = message;
    record.filename = filename;
    log.push_back(record);
}

void TarnFlakeCodeReporter::syntax_error(const QString &, const QString &, int line, int column,
                                         const QString &source)
{
    CheckRecord record;
    record.line_no = line - 1;
    record.column = column - 1;
    record.message =
        _("Syntax error. Python cannot understand this line. Check for missing characters!");
    record.source = source;
    record.syntax_error = true;
    log.push_back(record);
}

void TarnFlakeCodeReporter::flake(const QString &text)
{
    CheckRecord record;
    const QRegularExpressionMatch match = match_at_start(FLAKE_REGEX, text);
    if (match.hasMatch()) {
        record.line_no = match.captured(1).toInt() - 1;
        record.message = match.captured(2);
    } else {
        record.message = text;
    }
    log.push_back(record);
}

CheckFeedback check_source(PythonTools &tools, const QString &filename, QString code,
                           const QStringList &builtins)
{
    // The source checker cannot tell which names a star import brings in, so the import is spelled
    // out. `code` is a copy, leaving the caller's text alone, and the replacement is a single
    // line, so reported line numbers still fit the original.
    const bool expanded = code.contains(MICROBIT_STAR_IMPORT);
    if (expanded)
        code.replace(MICROBIT_STAR_IMPORT, EXPANDED_IMPORT);

    TarnFlakeCodeReporter reporter;
    QJsonArray reports;
    try {
        reports = tools.pyflakes(filename, code);
    } catch (const ToolFailed &failure) {
        // `reports` is still empty here, so the loop below does nothing and this record is the
        // only finding.
        reporter.unexpected_error(filename, failure.message());
    }
    for (const QJsonValue &value : reports) {
        const QJsonObject report = value.toObject();
        const QString kind = report.value(QStringLiteral("kind")).toString();
        if (kind == QLatin1String("warning")) {
            reporter.flake(report.value(QStringLiteral("text")).toString());
        } else if (kind == QLatin1String("syntax")) {
            // The checker may give no position; line 1, column 1 then.
            reporter.syntax_error(report.value(QStringLiteral("filename")).toString(),
                                  report.value(QStringLiteral("message")).toString(),
                                  report.value(QStringLiteral("line")).toInt(1),
                                  report.value(QStringLiteral("column")).toInt(1),
                                  report.value(QStringLiteral("source")).toString());
        } else {
            reporter.unexpected_error(report.value(QStringLiteral("filename")).toString(),
                                      report.value(QStringLiteral("message")).toString());
        }
    }

    // The names become one alternation: "foo" and "bar" give "^undefined name '(foo|bar)'".
    // Without builtins the pattern is empty and would match every message, which is why the filter
    // below tests for that first.
    const QRegularExpression builtins_pattern(
        builtins.isEmpty() ? QString()
                           : QStringLiteral("^undefined name '(") +
                                 builtins.join(QLatin1Char('|')) + QStringLiteral(")'"));
    CheckFeedback feedback;
    for (const CheckRecord &record : reporter.log) {
        // The expanded import names far more than a program uses, and each unused name gives a
        // warning about an import the user never wrote. A program without the star import keeps
        // such warnings, as they are then about its own imports.
        if (expanded && EXPAND_FALSE_POSITIVE.match(record.message).hasMatch())
            continue;
        if (!builtins.isEmpty() && builtins_pattern.match(record.message).hasMatch())
            continue;
        feedback[record.line_no].push_back(record);
    }
    return feedback;
}

CheckFeedback check_style(PythonTools &tools, const QString &code)
{
    // The bytes that saving would write, in a temporary file that the checker
    // reads: a throw-away copy needs none of the care of save_and_encode for
    // the user's file (a replacement file, flushing to the storage device).
    const QByteArray saved = encode_for_saving(code, PLATFORM_NEWLINE);
    // Declared outside the block so that the temporary file is already removed, at the end of the
    // block, when the report is parsed.
    QString report;
    {
        QTemporaryFile copy(QDir::temp().filePath(QStringLiteral("tarn_check_XXXXXX.py")));
        // A short write counts as a failure too. The flush brings out errors of buffered data,
        // such as a full disk, before the checker reads a truncated copy.
        if (!copy.open() || copy.write(saved) != saved.size() || !copy.flush())
            throw FileError(
                format(_("Could not write a temporary file: {}"), {copy.errorString()}));
        // Closing keeps the file on disk under its name; it is deleted only when `copy` goes out
        // of scope, after the checker has read it.
        copy.close();
        report = tools.pycodestyle(copy.fileName(), STYLE_IGNORES);
    }

    CheckFeedback feedback;
    for (const QString &part : report.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = match_at_start(STYLE_REGEX, part);
        if (!match.hasMatch())
            continue;
        CheckRecord record;
        record.line_no = match.captured(1).toInt() - 1;
        record.column = match.captured(2).toInt() - 1;
        const QString finding = match.captured(3);
        // "E303 too many blank lines (3)" splits into the code "E303" and the description after
        // the blank. A finding without a blank is all code and gets an empty message.
        const int blank = finding.indexOf(QLatin1Char(' '));
        record.code = blank < 0 ? finding : finding.left(blank);
        const QString description = blank < 0 ? QString() : finding.mid(blank + 1);
        // The rest keeps its case: it quotes Python ("is None").
        record.message = description.left(1).toUpper() + description.mid(1);
        // A note is translated whole or not at all.
        if (record.code == QLatin1String("E303"))
            if (const auto count = TOO_MANY_BLANK_LINES.match(description); count.hasMatch())
                record.message =
                    format(_("Too many blank lines ({}) above this line"), {count.captured(1)});
        feedback[record.line_no].push_back(record);
    }
    return feedback;
}

CheckFeedback check_style_of_parsed_text(PythonTools &tools, const QString &code,
                                         const CheckFeedback &source_feedback)
{
    std::optional<int> broken_line;
    // Finds the smallest line with a syntax error. Without one, the whole text is checked.
    for (const auto &[line, records] : source_feedback)
        for (const CheckRecord &record : records)
            if (record.syntax_error && (!broken_line || record.line_no < *broken_line))
                broken_line = record.line_no;
    if (!broken_line)
        return check_style(tools, code);
    // An error on the first line leaves no text before it to check.
    if (*broken_line <= 0)
        return {};
    // The lines before the error: what follows it is read wrongly by the
    // style checker too, and its notes there would only echo the error.
    int end = 0;
    for (int line = 0; line < *broken_line; ++line) {
        const int line_end = code.indexOf(QLatin1Char('\n'), end);
        if (line_end < 0) {
            end = code.size();
            break;
        }
        end = line_end + 1;
    }
    CheckFeedback feedback = check_style(tools, code.left(end));
    // Those lines may still not tokenize on their own (a bracket left open
    // above the error); the error is shown once, by the source checker.
    for (auto entry = feedback.begin(); entry != feedback.end();) {
        auto &records = entry->second;
        // The E9 codes are the style checker's own reports of text it could not read or tokenize,
        // not notes on style.
        records.erase(std::remove_if(records.begin(), records.end(),
                                     [](const CheckRecord &record) {
                                         return record.code.startsWith(QLatin1String("E9"));
                                     }),
                      records.end());
        // A line whose records are all gone is removed as well, so a line in the result has at
        // least one finding. erase answers the next entry, which keeps the iterator valid.
        entry = records.empty() ? feedback.erase(entry) : std::next(entry);
    }
    return feedback;
}

QString format_code(PythonTools &tools, const QString &code)
{
    return tools.black(code, TIDY_LINE_LENGTH, TIDY_OLDEST_TARGET);
}

} // namespace tarn

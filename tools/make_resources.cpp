// Assembles the installed resource folder: the program's own style sheets,
// the pinned Source Code Pro faces, icons coloured from the pinned Tabler set,
// and the small images, sounds and web files that seed a new workspace.
//
// make_resources <source resources> <node_modules> <output folder> <icon themes folder>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// One row of the icons table: the output file name without its ending, the outline drawing in the
// Tabler set it is made from, and the colour that replaces currentColor in that drawing.
struct IconSpec
{
    const char *name;
    const char *tabler;
    const char *colour;
    // Drawn with a heavier line, for images shown very small.
    bool heavy = false;
};

// These strings serve twice: they are pasted into the SVG text as they stand, and they are the
// keys that light_colour looks up.
constexpr char File[] = "#2f6fb0";
constexpr char Board[] = "#2e8b57";
constexpr char View[] = "#7a4fb0";
constexpr char Tool[] = "#c0622a";
constexpr char Neutral[] = "#5b6b7b";

// Each row yields two files in main, images/<name>.svg in its own colour and
// images/light/<name>.svg in the lighter one. Several rows may share a colour, but a repeated name
// would overwrite the earlier file.
const IconSpec icons[] = {
    {"modes", "apps", Neutral},
    {"new", "file-plus", File},
    {"load", "folder-open", File},
    {"save", "device-floppy", File},
    {"run", "player-play", Board},
    {"flash_vornel", "bolt", Board},
    {"files_vornel", "folders", Board},
    {"repl", "terminal-2", Board},
    {"plotter", "chart-line", Board},
    {"zoom-in", "zoom-in", View},
    {"zoom-out", "zoom-out", View},
    // The theme button shows the theme that its next press leads to.
    {"theme", "moon", View},
    {"theme_contrast", "contrast-2", View},
    {"theme_day", "sun", View},
    {"check", "checklist", Tool},
    {"tidy", "wand", Tool},
    {"help", "help-circle", Tool},
    {"quit", "logout", Neutral},
    {"logs", "adjustments-horizontal", Neutral},
    {"document", "file", Neutral},
    {"document-dirty", "file-pencil", "#d08000"},
    {"close-tab", "x", Neutral, true},
    {"vornel", "cpu", Board},
};

// Icons that are also needed as pictures of a fixed size.
struct PngSpec
{
    // Same meaning as in IconSpec, but main renders these to 64 by 64 pixels as images/<name>.png.
    // A name may stand in both tables, as check does, because the file endings differ.
    const char *name;
    const char *tabler;
    const char *colour;
};

const PngSpec pngs[] = {
    {"check", "checklist", Tool},
    {"check-good", "circle-check", "#1e9e4a"},
    {"check-bad", "alert-circle", "#d03030"},
};

// The colours of the light copies of the icons, drawn on the dark looks'
// bars: each at least 7:1 against black.
QString light_colour(const char *colour)
{
    // The lookup matches the exact text, so #D08000 would not find #d08000. A colour without an
    // entry comes back unchanged, which makes the light copy the same as the normal one; a new
    // colour in icons or pngs therefore needs a pair here.
    static const QHash<QString, QString> lighter{
        {File, "#8ab8f0"},      {Board, "#6fd39a"},     {View, "#c6a6f2"},
        {Tool, "#f2a66e"},      {Neutral, "#d0d8e0"},   {"#d08000", "#ffc04d"},
        {"#1e9e4a", "#6fe39a"}, {"#d03030", "#ff8a8a"},
    };
    return lighter.value(QString::fromLatin1(colour), QString::fromLatin1(colour));
}

// Ends the whole run with status 1, so the helpers below return only after success and their
// callers carry on without checking.
[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "make_resources: %s\n", qPrintable(message));
    std::exit(1);
}

QByteArray read_file(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(path + QStringLiteral(": ") + file.errorString());
    // The whole file is held in memory. An empty file gives an empty array, which is not treated
    // as a failure.
    return file.readAll();
}

void write_file(const QString &path, const QByteArray &data)
{
    // Creates the missing parent folders, so callers can name a path in a folder that does not
    // exist yet.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.exists() && file.open(QIODevice::ReadOnly) && file.readAll() == data)
        return; // unchanged files keep their time, so nothing downstream rebuilds
    // After a comparison that found a difference the file is still open for reading, and QFile
    // refuses to open twice. Closing is harmless when the file was never opened.
    file.close();
    // A short write counts as a failure too, hence the comparison of the byte count.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        fail(path + QStringLiteral(": ") + file.errorString());
}

void write_image(const QString &path, const QImage &image)
{
    // The PNG is encoded in memory first, so that write_file can compare it with the file on disk
    // and leave an identical one alone.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    write_file(path, bytes);
}

// Sources that the build turns into other files.
const QStringList BUILD_ONLY_FILES{QStringLiteral("CMakeLists.txt"), QStringLiteral("theme.css.in"),
                                   QStringLiteral("palettes.ini")};

// Copies the tree depth first. Folders come into being only through write_file, so an empty source
// folder is not recreated, and files already in the target that the source lacks stay there.
// BUILD_ONLY_FILES is matched on the bare file name, at any depth.
void copy_tree(const QString &from, const QString &to)
{
    const QDir source(from);
    for (const QFileInfo &entry :
         source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isDir())
            copy_tree(entry.filePath(), target);
        else if (!BUILD_ONLY_FILES.contains(entry.fileName()))
            write_file(target, read_file(entry.filePath()));
    }
}

// The three looks share one layout: css/theme.css.in with a {{name}} for each
// colour, filled from every [look] section of css/palettes.ini into look.css.
void write_style_sheets(const QString &css_dir, const QDir &out)
{
    const QString layout = QString::fromUtf8(read_file(css_dir + QStringLiteral("/theme.css.in")));
    QString look;
    QHash<QString, QString> colours;
    // Writes the sheet for the section read so far. It captures by reference, so each call sees
    // the current look and colours.
    const auto write_sheet = [&] {
        // True at the first section header, when no section has been collected yet, and at the end
        // of a file without sections.
        if (look.isEmpty())
            return;
        // Each look starts from a fresh copy of the layout, since the replacements below use up
        // the placeholders. With a line such as accent = #123456, every {{accent}} becomes
        // #123456.
        QString sheet = layout;
        for (auto colour = colours.cbegin(); colour != colours.cend(); ++colour)
            sheet.replace(QStringLiteral("{{%1}}").arg(colour.key()), colour.value());
        // An opening brace pair left over means the layout names a colour this section does not
        // define. The reverse, a colour the layout never uses, passes silently.
        if (sheet.contains(QStringLiteral("{{")))
            fail(QStringLiteral("palettes.ini leaves a colour of %1 unnamed").arg(look));
        write_file(out.filePath(QStringLiteral("css/%1.css").arg(look)), sheet.toUtf8());
    };
    const QString palettes =
        QString::fromUtf8(read_file(css_dir + QStringLiteral("/palettes.ini")));
    for (const QString &raw_line : palettes.split(QLatin1Char('\n'))) {
        const QString line = raw_line.trimmed();
        // A semicolon marks a comment only at the start of a line; later in a line it becomes part
        // of the value.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // The previous section has to be written before its name and colours are replaced
            // below.
            write_sheet();
            // Drops the two brackets: [night] has 7 characters, so 5 are taken from position 1,
            // giving night.
            look = line.mid(1, line.size() - 2);
            // Without this, a colour missing from one look would quietly be taken from the look
            // before it, and the leftover check would not notice.
            colours.clear();
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        // Stops on a line without an equals sign and also on a colour that stands before any
        // section header.
        if (equals < 0 || look.isEmpty())
            fail(QStringLiteral("palettes.ini: cannot read \"%1\"").arg(line));
        // Splits at the first equals sign, so a value may contain more of them. A name given twice
        // in one section keeps its last value.
        colours.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    // No header follows the last section, so it is written here.
    write_sheet();
}

QByteArray coloured_svg(const QString &tabler_dir, const char *tabler, const char *colour)
{
    // Both arguments are filled in by one call, so a percent sign and digit inside the folder path
    // are not taken for a placeholder. An icon name that the set lacks ends the run in read_file.
    QByteArray svg = read_file(QStringLiteral("%1/icons/outline/%2.svg").arg(tabler_dir, tabler));
    return svg.replace("currentColor", colour);
}

QImage render_svg(const QByteArray &svg, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage starts with undefined pixels, so the ground must be cleared before anything is
    // drawn on it.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    QPainter painter(&image);
    // Without a target rectangle the drawing is scaled to fill the whole image.
    renderer.render(&painter);
    return image;
}

// The application icon: a small mountain lake, the tarn, on a rounded tile.
QImage draw_application_icon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are in a 256 by 256 space, whatever the size asked for. At size 16 the
    // factor is 0.0625, and pen widths shrink with it.
    painter.scale(size / 256.0, size / 256.0);
    QPainterPath tile;
    tile.addRoundedRect(8, 8, 240, 240, 48, 48);
    QLinearGradient sky(0, 8, 0, 248);
    sky.setColorAt(0, QColor("#7fc4ef"));
    sky.setColorAt(1, QColor("#e9f6ff"));
    painter.fillPath(tile, sky);
    // The mountains and water run the full width from 0 to 256; the clip cuts them to the rounded
    // tile.
    painter.setClipPath(tile);
    QPainterPath mountains;
    mountains.moveTo(0, 170);
    mountains.lineTo(70, 70);
    mountains.lineTo(110, 120);
    mountains.lineTo(160, 50);
    mountains.lineTo(256, 170);
    mountains.closeSubpath();
    painter.fillPath(mountains, QColor("#3d5a73"));
    QPainterPath snow;
    // The cap starts at the tip of the right-hand peak and follows its slopes: at x 139 the left
    // slope lies at about y 79, close to the 80 used here.
    snow.moveTo(160, 50);
    snow.lineTo(139, 80);
    snow.lineTo(152, 74);
    snow.lineTo(162, 86);
    snow.lineTo(172, 72);
    snow.lineTo(181, 77);
    snow.closeSubpath();
    painter.fillPath(snow, Qt::white);
    QLinearGradient water(0, 160, 0, 248);
    water.setColorAt(0, QColor("#1f78b4"));
    water.setColorAt(1, QColor("#0c4a78"));
    // Painted after the mountains and starting at 160, above their base at 170, so no strip of sky
    // shows between the two.
    painter.fillRect(QRectF(0, 160, 256, 96), water);
    painter.setPen(QPen(QColor(255, 255, 255, 150), 6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(60, 190), QPointF(120, 190));
    painter.drawLine(QPointF(140, 214), QPointF(200, 214));
    return image;
}

QImage draw_splash(const QString &font_file)
{
    QImage image(640, 360, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 0, 360);
    background.setColorAt(0, QColor("#0c4a78"));
    background.setColorAt(1, QColor("#1f78b4"));
    // The gradient covers every pixel, so this image needs no clearing first.
    painter.fillRect(image.rect(), background);
    // The icon is drawn at its final size, so it is not rescaled. A top edge of 92 centres it, as
    // (360 - 176) / 2 is 92.
    painter.drawImage(QRect(48, 92, 176, 176), draw_application_icon(176));
    // The font comes from the file's bytes rather than from the fonts installed on the machine. If
    // it cannot be loaded the family list is empty, and value(0) then gives an empty name instead
    // of reading past the end.
    const int font_id = QFontDatabase::addApplicationFontFromData(read_file(font_file));
    const QString family = QFontDatabase::applicationFontFamilies(font_id).value(0);
    QFont title(family);
    // Sizes in pixels keep the text in proportion to the fixed 640 by 360 image, whatever the
    // screen resolution.
    title.setPixelSize(84);
    title.setWeight(QFont::DemiBold);
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(QRect(256, 110, 360, 100), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Tarn"));
    QFont subtitle(family);
    subtitle.setPixelSize(24);
    painter.setFont(subtitle);
    painter.setPen(QColor("#d7ecfa"));
    painter.drawText(QRect(260, 200, 360, 40), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Vornel edition"));
    return image;
}

// Default game sprites: simple original shapes on transparent ground.
QImage draw_sprite(const QString &name)
{
    // The name alone selects the shape: a name starting with alien, exactly splat, or anything
    // else, which falls through to the cat.
    QImage image(66, 92, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (name.startsWith(QLatin1String("alien"))) {
        const bool hurt = name.endsWith(QLatin1String("hurt"));
        painter.setBrush(QColor(hurt ? "#e05050" : "#5fbf4f"));
        painter.setPen(QPen(QColor("#2a4a24"), 3));
        painter.drawEllipse(QRectF(8, 30, 50, 58));
        painter.drawEllipse(QRectF(13, 4, 40, 36));
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(22, 14, 10, 12));
        painter.drawEllipse(QRectF(36, 14, 10, 12));
    } else if (name == QLatin1String("splat")) {
        painter.setBrush(QColor("#d94f9c"));
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < 8; ++i) {
            // Eight blobs stand 45 degrees apart on a circle of radius 22 about (33, 46): the
            // first at (55, 46), the third at (33, 68). With their radius of 9 they reach from x 2
            // to 64, inside the 66 pixel width.
            const double angle = i * M_PI / 4;
            painter.drawEllipse(QPointF(33 + 22 * std::cos(angle), 46 + 22 * std::sin(angle)), 9,
                                9);
        }
        painter.drawEllipse(QPointF(33, 46), 22, 22);
    } else {
        // The last character is the pose number, so cat3 gives 3; a name without a final digit
        // gives 0. Each step lowers the head and ears by 2 pixels and the tip of the line at the
        // right by 4, from y 54 in cat1 to 66 in cat4.
        const int pose = name.right(1).toInt();
        painter.setBrush(QColor("#f0a040"));
        painter.setPen(QPen(QColor("#6b3d10"), 3));
        painter.drawEllipse(QRectF(10, 40, 46, 44));
        painter.drawEllipse(QRectF(14, 8 + pose * 2, 38, 34));
        painter.drawLine(QPointF(18, 14 + pose * 2), QPointF(20, 0 + pose * 2));
        painter.drawLine(QPointF(48, 14 + pose * 2), QPointF(46, 0 + pose * 2));
        painter.drawLine(QPointF(56, 70), QPointF(64, 50 + pose * 4));
    }
    return image;
}

// A short 16-bit mono PCM sound: a tone gliding from one pitch to another.
QByteArray make_wav(double start_hz, double end_hz, double seconds)
{
    constexpr int rate = 22050;
    // A fraction of a sample is dropped: 0.25 seconds gives 5512 samples from 5512.5, and two
    // bytes each make 11024 bytes of sound.
    const int samples = static_cast<int>(rate * seconds);
    QByteArray pcm(samples * 2, '\0');
    double phase = 0;
    for (int i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i) / samples;
        // The phase is summed step by step from the pitch of the moment, which keeps the wave
        // continuous during the glide. Multiplying the changing pitch by the elapsed time would
        // bend the pitch further than asked.
        phase += 2 * M_PI * (start_hz + (end_hz - start_hz) * t) / rate;
        // Rises from 0 to 1 at the middle and falls back towards 0, so the sound neither starts
        // nor stops with a click.
        const double envelope = std::sin(M_PI * t);
        // The peak of 12000 stays well inside the 16-bit limit of 32767, so the cast cannot
        // overflow. WAV data is little-endian, whatever the machine that runs the tool.
        qToLittleEndian<qint16>(static_cast<qint16>(12000 * envelope * std::sin(phase)),
                                pcm.data() + i * 2);
    }
    QByteArray wav;
    auto add32 = [&wav](quint32 value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        wav.append(bytes, 4);
    };
    auto add16 = [&wav](quint16 value) {
        char bytes[2];
        qToLittleEndian(value, bytes);
        wav.append(bytes, 2);
    };
    wav.append("RIFF");
    // The RIFF size leaves out its own 8 leading bytes: a 44-byte header less 8 is 36, plus the
    // samples. For 11024 bytes of sound it is 11060.
    add32(36 + pcm.size());
    // Chunk names are four bytes long, so the space after fmt is part of the name.
    wav.append("WAVEfmt ");
    // The format chunk, 16 bytes long: type 1 for PCM, one channel, sample rate, bytes per second,
    // bytes per sample frame and bits per sample. The order and width of these fields are fixed by
    // the format.
    add32(16);
    add16(1);
    add16(1);
    add32(rate);
    add32(rate * 2);
    add16(2);
    add16(16);
    wav.append("data");
    add32(pcm.size());
    return wav + pcm;
}

// The double braces here are for the web template engine and reach the file untouched; they have
// nothing to do with the placeholders that write_style_sheets fills.
const char web_template[] = R"(<!doctype html>
<html lang="en">
<head>
  <meta charset="utf-8">
  <title>{{ title }}</title>
  <link rel="stylesheet" href="{{ url_for('static', filename='css/style.css') }}">
</head>
<body>
  <main>{% block content %}{% endblock %}</main>
</body>
</html>
)";

// The name base.html and the block name content must match the file main writes from web_template
// and the block declared there.
const char web_index[] = R"({% extends "base.html" %}
{% block content %}
<h1>Hello from Tarn!</h1>
<p>Change this page in the templates folder.</p>
{% endblock %}
)";

// Written to web/static/css/style.css, the place that the url_for call in web_template points to.
const char web_style[] = R"(body {
  font-family: sans-serif;
  margin: 2em auto;
  max-width: 40em;
  color: #181818;
  background: #fefef7;
}
)";

} // namespace

int main(int argc, char *argv[])
{
    // Qt reads this when the application object is built, so it must be set first. It lets the
    // tool draw without a display, and the application object in turn must exist before fonts are
    // used.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    // The count includes the program's own name, so this asks for exactly four arguments.
    if (argc != 5)
        fail(
            QStringLiteral("usage: make_resources <source> <node_modules> <output> <icon themes>"));
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString modules = QString::fromLocal8Bit(argv[2]);
    const QDir out(QString::fromLocal8Bit(argv[3]));
    const QDir icon_themes(QString::fromLocal8Bit(argv[4]));

    // The copy comes first, so a generated file takes the place of a source file with the same
    // path.
    copy_tree(source, out.path());
    write_style_sheets(source + QStringLiteral("/css"), out);

    const QString fonts = modules + QStringLiteral("/source-code-pro");
    // All six faces are required: a missing one ends the run in read_file.
    for (const char *variant : {"Bold", "BoldIt", "It", "Regular", "Semibold", "SemiboldIt"}) {
        const QString name = QStringLiteral("SourceCodePro-%1.otf").arg(variant);
        write_file(out.filePath(QStringLiteral("fonts/") + name),
                   read_file(fonts + QStringLiteral("/OTF/") + name));
    }

    const QString tabler = modules + QStringLiteral("/@tabler/icons");
    for (const IconSpec &icon : icons) {
        QByteArray dark = coloured_svg(tabler, icon.tabler, icon.colour);
        // The temporary byte array behind constData lives until the end of this whole statement,
        // so the pointer stays valid during the call.
        QByteArray light =
            coloured_svg(tabler, icon.tabler, light_colour(icon.colour).toLatin1().constData());
        if (icon.heavy) {
            // This matches the exact attribute text; a drawing that writes its line width
            // differently would keep its normal weight.
            dark.replace("stroke-width=\"2\"", "stroke-width=\"3\"");
            light.replace("stroke-width=\"2\"", "stroke-width=\"3\"");
        }
        write_file(out.filePath(QStringLiteral("images/%1.svg").arg(icon.name)), dark);
        write_file(out.filePath(QStringLiteral("images/light/%1.svg").arg(icon.name)), light);
    }
    for (const PngSpec &png : pngs) {
        write_image(out.filePath(QStringLiteral("images/%1.png").arg(png.name)),
                    render_svg(coloured_svg(tabler, png.tabler, png.colour), 64));
        write_image(out.filePath(QStringLiteral("images/light/%1.png").arg(png.name)),
                    render_svg(coloured_svg(tabler, png.tabler,
                                            light_colour(png.colour).toLatin1().constData()),
                               64));
    }
    // The icon is drawn anew for each size, here and in the loop below, rather than scaled down
    // from one large picture.
    write_image(out.filePath(QStringLiteral("images/icon.png")), draw_application_icon(256));
    // The desktop's menus and docks pick the size they show from these.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        write_image(icon_themes.filePath(
                        QStringLiteral("hicolor/%1x%1/apps/org.tarn_editor.Tarn.png").arg(size)),
                    draw_application_icon(size));
    write_image(out.filePath(QStringLiteral("images/splash-screen.png")),
                draw_splash(fonts + QStringLiteral("/OTF/SourceCodePro-Semibold.otf")));

    // These names are both the output file names and the input from which draw_sprite picks its
    // shape and pose.
    for (const char *sprite : {"alien", "alien_hurt", "cat1", "cat2", "cat3", "cat4", "splat"})
        write_image(out.filePath(QStringLiteral("pygamezero/%1.png").arg(sprite)),
                    draw_sprite(QString::fromLatin1(sprite)));
    write_file(out.filePath(QStringLiteral("pygamezero/eep.wav")), make_wav(880, 1320, 0.2));
    // Each meow is higher and longer than the one before: the first glides from 560 to 390 Hz in
    // 0.40 seconds, the fourth from 740 to 510 Hz in 0.55.
    for (int meow = 1; meow <= 4; ++meow)
        write_file(out.filePath(QStringLiteral("pygamezero/meow%1.wav").arg(meow)),
                   make_wav(500 + 60 * meow, 350 + 40 * meow, 0.35 + 0.05 * meow));
    write_file(out.filePath(QStringLiteral("pygamezero/splat.wav")), make_wav(300, 60, 0.25));

    write_file(out.filePath(QStringLiteral("web/templates/base.html")), web_template);
    write_file(out.filePath(QStringLiteral("web/templates/index.html")), web_index);
    write_file(out.filePath(QStringLiteral("web/static/css/style.css")), web_style);
    return 0;
}

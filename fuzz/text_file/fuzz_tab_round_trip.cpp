// A file through an editor tab and back: whatever UTF-8 text a file holds,
// NUL characters included, the tab holds all of it, and saving the untouched
// tab writes what saving the decoded text writes.
#include "../offscreen_application.h"
#include "interface/editor_pane.h"
#include "logic/text_file.h"

#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::offscreen_application();
    static QTemporaryDir folder;
    // Any bytes made into UTF-8 text; NULs are frequent among fuzzer input.
    const QByteArray content =
        QString::fromUtf8(reinterpret_cast<const char *>(data), int(size)).toUtf8();
    tarn::DecodedText decoded;
    try {
        decoded = tarn::decode_content(content, QStringLiteral("UTF-8"));
    } catch (const tarn::DecodingError &) {
        abort(); // valid UTF-8 always decodes
    }
    tarn::EditorPane tab(QString(), decoded.text, decoded.newline);
    if (tab.utf8_bytes() != decoded.text.toUtf8())
        abort();
    const QString path = folder.filePath(QStringLiteral("round_trip.py"));
    try {
        tarn::save_utf8_document(tab.utf8_bytes(), path, decoded.newline);
    } catch (const tarn::EncodingError &) {
        // A declared encoding that cannot hold the text: nothing to compare.
        return 0;
    }
    QFile saved(path);
    if (!saved.open(QIODevice::ReadOnly) ||
        saved.readAll() != tarn::encode_for_saving(decoded.text, decoded.newline))
        abort();
    return 0;
}

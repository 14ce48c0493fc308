#pragma once

class QGroupBox;
class QString;
class QWidget;

namespace tarn {

// A titled box of numbered steps in rich text, whose links open in the browser.
QGroupBox *instructions_box(const QString &title, const QString &steps, QWidget *parent);

} // namespace tarn

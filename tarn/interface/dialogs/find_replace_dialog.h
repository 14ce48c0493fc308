#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace tarn {

// Asks for a search text, an optional replacement and "replace all".
class FindReplaceDialog : public QDialog
{
    Q_OBJECT

public:
    explicit FindReplaceDialog(QWidget *parent);

    QLineEdit *find_term = nullptr;
    QLineEdit *replace_term = nullptr;
    QCheckBox *replace_all_flag = nullptr;
    // Unticked, the search text is found as written: "x[0]" finds x[0].
    QCheckBox *regular_expression_flag = nullptr;

    void setup(const QString &find = {}, const QString &replace = {}, bool replace_flag = false,
               bool regular_expression = false);
    QString find() const;
    QString replace() const;
    bool replace_flag() const;
    bool regular_expression() const;
};

} // namespace tarn

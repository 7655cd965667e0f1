#pragma once
// The about window "Form_about" ("Sobre o QLN Console"): the console's release
// history, each release heading in blue ("# " + heading) with its changes
// under it, tab-indented, in black. "Ok" and closing only hide it.

#include <QColor>
#include <QString>
#include <QWidget>

#include <vector>

class QTextEdit;

namespace qln {

class AboutWindow : public QWidget {
    Q_OBJECT
public:
    struct Release {
        QString heading; // "QLN Console 1.8.00 -- 12/12/2026"
        std::vector<QString> changes;
    };
    static const std::vector<Release>& history();
    static QColor headingColour() { return QColor(0, 0, 255); }

    explicit AboutWindow(QWidget* parent = nullptr);

    QTextEdit* historyText() const { return text_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void fill();
    void appendLine(const QString& text, const QColor& colour);

    QTextEdit* text_ = nullptr;
};

} // namespace qln

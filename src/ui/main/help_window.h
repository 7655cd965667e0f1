#pragma once
// A short help text in a window of its own ("Protocolo › Ajuda", "Ponteiros ›
// Ajuda"): a title, plain paragraphs the technician can select and copy,
// "Fechar". Closing only hides it.

#include <QString>
#include <QWidget>

class QTextBrowser;

namespace qln {

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    HelpWindow(const QString& objectName, const QString& title, const QString& text, QWidget* parent = nullptr);

    QString text() const;

    // The two help texts of the menus.
    static QString protocolText();
    static QString pointersText();

private:
    QTextBrowser* body_ = nullptr;
};

} // namespace qln

#pragma once
// The connection dialog's page while the link closes: "Desconectando....."
// and the closing text.

#include <QWidget>

class QLabel;

namespace qln {

class ClosingPage : public QWidget {
    Q_OBJECT
public:
    explicit ClosingPage(QWidget* parent = nullptr);

    void setText(const QString& text);

private:
    QLabel* Lbl_ClosingText = nullptr;
};

} // namespace qln

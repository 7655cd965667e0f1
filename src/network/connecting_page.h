#pragma once
// The connection dialog's page while connecting: "Conectando....", the
// connect procedure's progress text and its error-code line, "Cancelar".

#include <QWidget>

class QLabel;
class QPushButton;

namespace qln {

class ConnectingPage : public QWidget {
    Q_OBJECT
public:
    explicit ConnectingPage(QWidget* parent = nullptr);

    void setConnectionText(const QString& text);
    void setErrorCodeLine(const QString& text);

Q_SIGNALS:
    void cancelled(); // "Cancelar"

private:
    QLabel* Lbl_ConnectionText = nullptr;
    QLabel* Lbl_TcpErrorCode = nullptr;
    QPushButton* BitBtn3 = nullptr;
};

} // namespace qln

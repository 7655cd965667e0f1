#pragma once
// The connection dialog's first page: the two big buttons that choose the
// link, and the "Continuar o programa" group.

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QPushButton;

namespace qln {

class HomePage : public QWidget {
    Q_OBJECT
public:
    explicit HomePage(QWidget* parent = nullptr);

Q_SIGNALS:
    void serialChosen();   // "      Serial"
    void ethernetChosen(); // "     Ethernet"

private:
    QPushButton* Btn_TypeSerial = nullptr;
    QPushButton* Btn_TypeEth = nullptr;
    QGroupBox* GB_Continue = nullptr;
    QCheckBox* CK_AutoContinue = nullptr;
};

} // namespace qln

#pragma once
// The pointer jump window "Form_jumpsupplypointer" ("Saltar ponteiro de
// abastecimento"): reads the device's fuelling read pointer and memory write
// pointer, sets the read pointer of one port to a given record, and
// synchronises all pointers. Closing it only hides it.

#include <QString>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace qln {

class OperatorCommands;
class Session;

class PointerWindow : public QWidget {
    Q_OBJECT
public:
    PointerWindow(Session& session, OperatorCommands& commands, QWidget* parent = nullptr);

    // "Ler": asks the session for the two pointers.
    void read();
    // The session's answer to "Ler".
    void showPointers(const QString& readPointer, const QString& writePointer);
    // "Enviar": true when the pointer change was handed to the session.
    bool sendPointer();
    // "Sincronizar": the two questions, then the synchronisation request.
    void synchronise();

    QLineEdit* readPointerEdit() const { return readPointer_; }
    QLineEdit* writePointerEdit() const { return writePointer_; }
    QLineEdit* positionEdit() const { return position_; }
    QComboBox* portBox() const { return port_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Session& session_;
    OperatorCommands& commands_;
    QLineEdit* readPointer_ = nullptr;
    QLineEdit* writePointer_ = nullptr;
    QLineEdit* position_ = nullptr;
    QComboBox* port_ = nullptr;
};

} // namespace qln

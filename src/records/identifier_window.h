#pragma once
// The identifier window "Identificadores": panels on the left, the log on
// the right. Unknown-card reading (the session's card loop), reading an
// identifier by position, deleting one, the manual write, the master card,
// the identifier memory (erase all, import, export), automatic recording
// and the TCU switches (driven through a TcuPort). Every command goes to
// the session as the operator's request; the answers come back as log
// lines. Closing the window only hides it.

#include "records/tcu_port.h"

#include <QWidget>

#include <cstdint>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QToolButton;

namespace qln {

class ConsoleCore;
class FilesWindow;
class IdentifierCommands;

// A panel of the window: a header that expands and collapses its content.
class CategoryPanel : public QWidget {
    Q_OBJECT
public:
    CategoryPanel(const QString& caption, QWidget* content, QWidget* parent = nullptr);
    bool expanded() const;
    void setExpanded(bool on);
    QWidget* content() const { return content_; }

Q_SIGNALS:
    // The operator opened (true) or closed the panel.
    void toggled(bool expanded);

private:
    QToolButton* header_;
    QWidget* content_;
};

class IdentifierWindow : public QWidget {
    Q_OBJECT
public:
    IdentifierWindow(ConsoleCore& core, FilesWindow& files, QWidget* parent = nullptr);

    // The TCU programmer once it exists; the idle port until then.
    void setTcuPort(TcuPort* port);
    TcuPort* tcuPort() const { return tcu_; }

    // "# " + text + CR LF in the log, in `rgb` (0: the window's text colour).
    void logMessage(const QString& text, std::uint32_t rgb = 0);
    QString logText() const;

    CategoryPanel* panel(const QString& caption) const;
    // The manual-write panel filled from a record of the Files window
    // ("Editar Registro"), opened, and the window brought up.
    void editRecord(const QStringList& cells);
    // "Gravar" with the fields as they stand.
    void writeManual();
    // The "Limpa" question was answered Yes.
    void eraseAll();

private:
    QWidget* buildCardReading();
    QWidget* buildScreen();
    QWidget* buildTcuAuto();
    QWidget* buildTcu();
    QWidget* buildRead();
    QWidget* buildDelete();
    QWidget* buildManual();
    QWidget* buildMaster();
    QWidget* buildMemory();
    QWidget* buildAutoRecording();
    CategoryPanel* addPanel(const QString& caption, const QString& name, QWidget* content);
    void manualPanelToggled(bool expanded);
    void updateButtons();
    void showHint();

    ConsoleCore& core_;
    FilesWindow& files_;
    IdentifierCommands& commands_;
    TcuPort idleTcu_;
    TcuPort* tcu_ = &idleTcu_;
    QList<CategoryPanel*> panels_;
    QTextEdit* log_ = nullptr;

    QLineEdit* readPosition_ = nullptr;
    QLineEdit* deleteIndex_ = nullptr;
    QLineEdit* deleteCode_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QLineEdit* card_ = nullptr;
    QLineEdit* code_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* discount_ = nullptr;
    QComboBox* permission_ = nullptr;
    QComboBox* type_ = nullptr;
    QPushButton* writeButton_ = nullptr;
    QToolButton* hint_ = nullptr;
    QLineEdit* master_ = nullptr;
    QComboBox* autoPermission_ = nullptr;
    QComboBox* autoType_ = nullptr;
    QPushButton* autoStart_ = nullptr;
    QComboBox* tcuPermission_ = nullptr;
    QComboBox* tcuType_ = nullptr;
    QPushButton* tcuAutoButton_ = nullptr;
    QPushButton* tcuButton_ = nullptr;
};

} // namespace qln

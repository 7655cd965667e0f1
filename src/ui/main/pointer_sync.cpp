/*
 * Confirms the pointer synchronisation with two yes/no questions, one after the other, and only
 * after two Yes answers hands pointerSyncRequest() to OperatorCommands::submit().
 */
#include "ui/main/pointer_sync.h"

#include "ui/main/notice.h"
#include "ui/main/operator_commands.h"

#include <QPointer>

namespace qln {

UserRequest pointerSyncRequest()
{
    UserRequest u;
    u.code = 28;
    u.args = "E0";
    u.argLength = 2;
    u.label = QStringLiteral("Sincronizar Ponteiros");
    return u;
}

void askPointerSync(QWidget* parent, OperatorCommands& commands)
{
    // The callbacks run after the boxes are answered, so these QPointers let them notice that the
    // commands object or the parent has gone.
    QPointer<OperatorCommands> target(&commands);
    QPointer<QWidget> owner(parent);
    askYesNo(parent, QMessageBox::Warning, QStringLiteral("Sincronizar ponteiros de abastecimento"),
             QStringLiteral("Tem certeza que deseja executar este comando?\r\n  - Você não poderá ler os "
                            "abastecimentos antigos pelo QLN Console.\r\n - O software de pista poderá perder "
                            "abastecimentos...\r\n"),
             [target, owner](bool yes) {
                 if (!yes || !target)
                     return;
                 // The second question opens only after a Yes to the first; its parent is owner,
                 // which may by now be null.
                 askYesNo(owner, QMessageBox::Warning, QStringLiteral("Última chance..."),
                          QStringLiteral("VOCÊ REALMENTE TEM CERTEZA DISSO? O SOFTWARE DE PISTA PODE PERDER "
                                         "ABASTECIMENTOS..."),
                          [target](bool sure) {
                              // Only a second Yes, with the commands object still alive, submits.
                              // The result, false for instance without a link, is not used here.
                              if (sure && target)
                                  target->submit(pointerSyncRequest());
                          });
             });
}

} // namespace qln

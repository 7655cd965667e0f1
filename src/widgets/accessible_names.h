#pragma once
// Accessible names for the controls of a window that have none: a screen
// reader, and a test through the accessibility tree, find every control by
// the words the technician sees beside it.

#include <QString>

class QWidget;

namespace qln {

// Names every control under `root` that has no accessible name yet (and for
// which the accessibility layer finds none by itself) from, in this order:
// its label in a form, the label it is the buddy of, the label just before
// it in its layout, its group box's title, its tooltip, its placeholder.
// Returns how many controls were left without a name.
int nameControls(QWidget* root);

// The name of a control: its accessible name, or the one the accessibility
// layer gives it unless that is the value it holds (a combo box's current
// item, a field's text). "" when none.
QString accessibleNameOf(QWidget* w);
bool hasAccessibleName(QWidget* w);
// Gives every control of `window` (not of the windows inside it) a name no
// other control of it has: duplicates take the group box or tab page they
// are in, else their tooltip, else a number. Returns how many were renamed.
int makeNamesUnique(QWidget* window);
// Whether a widget is a control the technician acts on or reads as a value.
bool isControl(const QWidget* w);

} // namespace qln

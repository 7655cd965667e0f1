#pragma once
// Accessible names for the controls of a window that have none: a screen
// reader, and a test through the accessibility tree, find every control by
// the words the technician sees beside it.

class QWidget;

namespace qln {

// Names every control under `root` that has no accessible name yet (and for
// which the accessibility layer finds none by itself) from, in this order:
// its label in a form, the label it is the buddy of, the label just before
// it in its layout, its group box's title, its tooltip, its placeholder.
// Returns how many controls were left without a name.
int nameControls(QWidget* root);

// The name the accessibility tree gives a widget ("" when none).
bool hasAccessibleName(QWidget* w);
// Whether a widget is a control the technician acts on or reads as a value.
bool isControl(const QWidget* w);

} // namespace qln

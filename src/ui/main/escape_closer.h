#pragma once
// Escape closes a child window (closing only hides it). The key reaches the
// window only when none of its controls took it (an open list, an editor),
// so those keep their own use of Escape.

class QWidget;

namespace qln {

// Makes Escape close `window`; calling it again for the same window does
// nothing more.
void closeOnEscape(QWidget* window);

} // namespace qln

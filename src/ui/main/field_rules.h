#pragma once
// Typing rules of the small number fields: only digits, up to a length.
// Editing keys and shortcuts pass; what is pasted is held by the field's
// validator (digits only) and checked again when the value is used, so a
// value too long is refused with a message, never cut.

class QKeyEvent;
class QString;
class QLineEdit;
class QValidator;
class QObject;

namespace qln {

// True when `key` typed into `edit` must be refused: a printable character
// that is not a digit, or a digit that would make the text longer than
// `maxLength` (a selection is replaced by what is typed).
bool refuseDigitKey(const QLineEdit* edit, const QKeyEvent* key, int maxLength);

// A validator that takes digits only.
QValidator* digitsValidator(QObject* owner);

// True when `text` is 1 to `maxLength` digits.
bool isDigitText(const QString& text, int maxLength);

} // namespace qln

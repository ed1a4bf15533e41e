// The readings of a client setting's registry text: true-word ("true" after
// trimming and lower-casing, anything else false), number (the leading
// decimal number, rounded half to even), word-or-number ("True"/"False" or a
// number, non-zero true; anything else no value) and trimmed. A number
// outside 32 bits raises the overflow error 6; nothing else raises.
#pragma once

#include <QString>

#include <optional>

namespace RegistryConversions {

bool TrueWord(const QString& text);
qint32 Number(const QString& text);
std::optional<bool> WordOrNumber(const QString& text);
QString Trimmed(const QString& text);
// The form every value is written in: "True" or "False".
QString FlagText(bool flag);

}  // namespace RegistryConversions

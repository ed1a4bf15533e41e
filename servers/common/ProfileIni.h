// The socket servers' settings file: one "[Server]" section of "key=value"
// lines beside the program, read by our own reader (keys case-blind, values
// trimmed, one pair of enclosing quotes dropped, at most 2,047 characters)
// and the value rules of the servers: numbers (sign, "$" or "0x" hex, else
// the default), flags, folders ending with "/", escape-decoded texts. A
// missing file, or one passed over, reads as every key absent; nothing
// here raises.
#pragma once

#include <QHash>
#include <QString>

class ProfileIni {
public:
    // Reads path, in its folder held as the program folder is
    // (OwnFolder::Rule::Family) and only as a file the family takes as its
    // own (OwnFolder::ReadOwnFile); Exists() tells whether it was read.
    explicit ProfileIni(const QString& path);
    bool Exists() const { return exists_; }
    // The line of a file (or folder) passed over, read as if missing; "".
    const QString& Refusal() const { return refusal_; }

    bool Has(const QString& key) const;
    QString ReadString(const QString& key, const QString& def = QString()) const;
    qint64 ReadNumber(const QString& key, qint64 def) const;
    bool ReadFlag(const QString& key, bool def) const;
    // The folder rule: "/" appended when missing; an empty value is "/".
    QString ReadFolder(const QString& key, const QString& def) const;

    // A number as the servers read one: blanks, an optional sign, decimal
    // digits or hexadecimal after "$" or "0x"; false when it is none.
    static bool ParseNumber(const QString& text, qint64& value);
    // The same rule on text its reader has already stripped of blanks; where
    // xIsHex, a lone "x" also starts hexadecimal (the PIN file's numbers).
    static bool ParseWhole(const QString& text, bool xIsHex, qint64& value);

private:
    bool exists_ = false;
    QString refusal_;
    QHash<QString, QString> values_;  // lower-case key -> value
};

// "\ddd" becomes the character of that code, from the start until the first
// backslash not followed by three digits; a code above 255 stays as its four
// characters and the decoding goes on after them.
QString DecodeCharCodes(const QString& text);

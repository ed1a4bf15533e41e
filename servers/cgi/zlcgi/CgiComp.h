// The environment of a CGI run as the web server handed it over: every
// entry of the process environment block, NAME=value, in block order, kept
// as bytes (the CGIs pass what they receive through unchanged). Reading
// cannot fail; a missing name gives an empty value.
#pragma once

#include <QByteArray>
#include <QByteArrayList>

class TDosEnvironment {
public:
    TDosEnvironment();  // reads environ once

    const QByteArrayList& DosEnvList() const { return DosEnvList_; }
    quint16 DosEnvCount() const { return quint16(DosEnvList_.size()); }

    // The value of the first entry that begins with name followed by "="
    // (exact, case-sensitive); empty when none does.
    QByteArray GetDosEnvValue(const QByteArray& name) const;

private:
    QByteArrayList DosEnvList_;
};

// The PIN list of the SNPP and TAP servers: ranges of pager ids from
// "PinInfo.txt" in the program folder (name found case-blind), each with its
// recipient text, looked up numerically when the id is a whole number and
// textually (ASCII case-blind) otherwise. Loading never raises; a look-up
// that meets an unreadable entry passes it over.
#pragma once

#include "servers/common/TSShared.h"

#include <QString>
#include <QStringList>

class TPinInfo {
public:
    enum class ResultRule { OpenedAndRead, AnyLine };  // zlsnpp, zltapip

    explicit TPinInfo(ResultRule rule = ResultRule::OpenedAndRead) : rule_(rule) {}

    // Empties the lists and loads the file of folder (ending with "/"), only
    // as a file the family takes as its own (OwnFolder::ReadOwnFile).
    bool GetPinInfo(const QString& folder);
    // The line of a PIN file passed over by the last load; "".
    const QString& Refusal() const { return refusal_; }
    // The recipient of the first entry that takes id, else "".
    QString GetRecipient(const QString& id) const;

    // The comma-text rule of a line (exposed for its tests).
    static QStringList SplitCommaText(const QString& line);

private:
    ResultRule rule_;
    QString refusal_;
    TMREWSStringList firstIds_;
    TMREWSStringList lastIds_;
    TMREWSStringList recipients_;
};

// Who receives a web-form file: the pass's recipient cache (users that are no tree folders, keys
// case-blind), the list path (the user and its subject list, or the list alone for a multi-page or
// group-list user), the ad-hoc path (PINs, dropped by the black list or addressed to a recipient
// key), one station-4 row per recipient under one transaction, and the black list. Rejections go
// through RejectWebFile; database errors to the handler under check_for_messages.
#pragma once

#include "inputs/web/WebFormMessage.h"
#include "inputs/web/WebState.h"

#include <QHash>

namespace ZLGWeb {

struct RecipientFlags {
    QString user;  // the key as stored
    bool ad_hoc = false;
    bool multi_page = false;
    bool web_service = false;
    bool local = false;
    bool group_list = false;
    QString carrier;
};

// Filled on first need, once per pass (again while the query finds no row).
class RecipientCache {
public:
    const RecipientFlags* Find(DBObject& db, const QString& key);

private:
    void load(DBObject& db);
    QHash<QString, RecipientFlags> byKey_;  // by RecipientKeys::LookupKey
};

// Rows for the accepted recipients of m, or the file's rejection.
void QueueWebMessage(WebState& state, RecipientCache& cache, WebFormMessage& m);

// The black list file DB_Dir + "blacklist" (found case-blind): one prefix
// per line, each line read as a number; no file: an empty list. Only a file
// the family takes as its own is believed (OwnFolder::ReadOwnFile); any other
// is passed over with its line and lists nothing.
QStringList GetBlackList(const QString& dbDir);
// One line of the black list as its prefix ("055" -> "55", "" -> "0").
QString BlackListPrefix(const QString& line);
bool InBlackList(const QStringList& prefixes, const QString& pin);

}  // namespace ZLGWeb

// The OAuth tokens of one use of the mail server (the delivery's, the
// collection's), shared by all its worker threads under one lock: the
// registry snapshot's tokens until a refresh replaces them, then the new
// ones (which the refresh also writes to the registry under the given
// value names). A failed refresh keeps the old tokens and says so in the
// session's log; nothing raises.
#pragma once

#include <QString>

#include <mutex>

class TLog;

class MailTokens {
public:
    struct Client {
        QString ClientId, ClientSecret, TokenEndpoint, CaFile;
    };
    MailTokens(QString tokenValue, QString refreshValue)
        : tokenValue_(std::move(tokenValue)), refreshValue_(std::move(refreshValue))
    {
    }
    // The tokens to use now, given the snapshot's.
    void Current(const QString& snapshotToken, const QString& snapshotRefresh, QString& token, QString& refresh);
    // One refresh with refresh; on success token and refresh hold the new
    // tokens. Logs "> Authentication failed - attempting to refresh OAuth
    // token" and the outcome.
    bool Refresh(const Client& client, QString& token, QString& refresh, TLog& log);

private:
    std::mutex lock_;
    QString tokenValue_, refreshValue_;
    QString access_, refreshToken_;
    bool refreshed_ = false;
};

/*
 * Gives worker threads a matching pair of OAuth tokens through Current; a caller whose login fails
 * passes that refresh token to Refresh, which swaps in a new pair for later sessions.
 */
#include "servers/mail/MailTokens.h"

#include "connector/mail/OAuthRefresh.h"
#include "servers/common/ServerLog.h"
#include "shared/registry/Registry.h"
#include "shared/registry/mdlZLRegistry.h"

void MailTokens::Current(const QString& snapshotToken, const QString& snapshotRefresh, QString& token,
                         QString& refresh)
{
    // One lock covers both picks, so the access token of one refresh is never paired with the
    // refresh token of another.
    std::lock_guard l(lock_);
    token = refreshed_ ? access_ : snapshotToken;
    refresh = refreshed_ ? refreshToken_ : snapshotRefresh;
}

bool MailTokens::Refresh(const Client& client, QString& token, QString& refresh, TLog& log)
{
    log.Add(QStringLiteral("detail"), QStringLiteral("> Authentication failed - attempting to refresh OAuth token"));
    OAuthRefresh o;
    o.ClientId = client.ClientId;
    o.ClientSecret = client.ClientSecret;
    o.TokenEndpoint = client.TokenEndpoint;
    o.RefreshToken = refresh;
    o.CaFile = client.CaFile;
    // Runs outside lock_, so Current does not wait on the token endpoint.
    if (!o.RefreshAccessToken()) {
        log.Add(QStringLiteral("detail"), QStringLiteral("> Unable to refresh OAuth token"));
        return false;
    }
    log.Add(QStringLiteral("detail"), QStringLiteral("> OAuth token refresh successful"));
    token = o.AccessToken;
    refresh = o.NewRefreshToken;
    {
        std::lock_guard l(lock_);
        access_ = token;
        refreshToken_ = refresh;
        // Never set back: Current ignores even a later snapshot's tokens from here on.
        refreshed_ = true;
    }
    // With a null registry the new pair lives in memory only, and the result is still true.
    if (Registry* reg = Registry::ForRoot(HKEY_LOCAL_MACHINE)) {
        reg->CreateKey(mdlZLRegistry::ProductKey);
        reg->SetValue(mdlZLRegistry::ProductKey, RegValue::Sz(tokenValue_, token));
        reg->SetValue(mdlZLRegistry::ProductKey, RegValue::Sz(refreshValue_, refresh));
    }
    return true;
}

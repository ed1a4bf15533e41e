// OAuth 2.0 refresh of a mail access token: one form POST of the refresh
// token and the client's id and secret to the token endpoint, at most 30 s,
// answered by a JSON object with the new access token (and perhaps a new
// refresh token). Only an https endpoint whose certificate and host name
// check out is used, so the secret never travels in clear. False on any
// failure; the exchange is never logged.
#pragma once

#include <QString>

struct OAuthRefresh {
    QString ClientId;
    QString ClientSecret;
    QString TokenEndpoint;
    QString RefreshToken;
    QString CaFile;  // extra trusted certificates (PEM), beside the system's
    qint32 TimeoutSeconds = 30;

    // After success: the new tokens (the refresh token stays when the
    // endpoint sends none).
    QString AccessToken;
    QString NewRefreshToken;

    bool RefreshAccessToken();
};

// AWS Signature Version 4 key derivation, signature and hash for the SNS
// delivery. Texts become bytes as UTF-8 (every text the delivery passes is
// ASCII); a key that is not hex yields the empty text, as any failure does.
#include "connector/core/frmDial.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

namespace {

QByteArray Hmac(const QByteArray& key, const QString& data)
{
    return QMessageAuthenticationCode::hash(data.toUtf8(), key, QCryptographicHash::Sha256);
}

bool DecodeHexKey(const QString& hex, QByteArray& key)
{
    if (hex.isEmpty() || hex.size() % 2 != 0)
        return false;
    for (QChar c : hex)
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            return false;
    key = QByteArray::fromHex(hex.toLatin1());
    return true;
}

} // namespace

QString frmDial::GetAwsSigningKey(const QString& secretKey, const QString& dateStamp, const QString& region, const QString& service)
{
    QByteArray key = (QStringLiteral("AWS4") + secretKey).toUtf8();
    for (const QString& step : {dateStamp, region, service, QStringLiteral("aws4_request")})
        key = Hmac(key, step);
    return QString::fromLatin1(key.toHex());
}

QString frmDial::GetAwsSignature(const QString& signingKeyHex, const QString& stringToSign)
{
    QByteArray key;
    if (!DecodeHexKey(signingKeyHex, key))
        return QString();
    return QString::fromLatin1(Hmac(key, stringToSign).toHex());
}

QString frmDial::GetAwsHash(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

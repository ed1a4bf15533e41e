#include "shared/db/TemplateSettings.h"

#include "shared/text/VbValue.h"
#include "shared/db/mdlDatabase.h"
#include "shared/text/mdlZLCommonText.h"

#include <QApplication>
#include <QHash>
#include <QMessageBox>

#include <cmath>
#include <limits>
#include <variant>

namespace {

using TextMember = TemplateText TemplateSettings::*;
using NumberMember = TemplateNumber TemplateSettings::*;
using FlagMember = TemplateFlag TemplateSettings::*;

// How a text value goes into the settings text. "Escaped" keys pass through
// the escape form; "as is" keys keep their characters, except the few that
// would break the line apart or be misread: "=", "\", CR and LF.
enum class Stored { Escaped, AsIs };
enum class Fold { None, Lower, Upper };

struct KeyDef {
    const char* word;
    std::variant<TextMember, NumberMember, FlagMember> member;
    Stored stored = Stored::Escaped;
    Fold fold = Fold::None;
};

#define TXT(k) KeyDef{#k, &TemplateSettings::k}
#define TXT_AS_IS(k) KeyDef{#k, &TemplateSettings::k, Stored::AsIs}
#define NUM(k) KeyDef{#k, &TemplateSettings::k}
#define FLG(k) KeyDef{#k, &TemplateSettings::k}

// The keys in the writer's order.
const KeyDef kKeys[] = {
    TXT_AS_IS(From), TXT_AS_IS(To), TXT(SubjectDelimiter), NUM(SubjectSearchLength), FLG(StripNonPrintable),
    FLG(ExpandTabs), TXT(StripCharacters), FLG(StripAlpha), FLG(FixBareEOL), TXT(InternetDomain),
    TXT(ParameterDelimiter), TXT(SMTPHelloHost), FLG(AltParser), FLG(AltParserStripTags), FLG(GroupLabelAfter),
    FLG(SMTPForceStartTls), KeyDef{"SMTPForceAuth", &TemplateSettings::SMTPForceAuth, Stored::AsIs, Fold::Lower},
    KeyDef{"SMTPTLSVersion", &TemplateSettings::SMTPTLSVersion, Stored::Escaped, Fold::Upper}, FLG(SMTPQpEncode),
    NUM(SMTPConnectTimeout), FLG(SMTPUseDkim), FLG(SMTPSendReset), FLG(SmtpFriendlyNames), FLG(ForceAdhocEmail),
    TXT(EnvelopeFrom), TXT(EnvelopeTo), FLG(EnvelopeFromAsEmail), TXT(ReplyTo), TXT(SubjectDefault),
    TXT_AS_IS(SubjectMaxChars), TXT_AS_IS(BodyMaxChars), TXT(WCTPResponsesTo), FLG(WCTPBase64Encode),
    FLG(SNPPMessOnly), FLG(IgnoreCD), TXT(ModemWakeupCommand), TXT(ModemHangupCommand), FLG(UseTelnet),
    FLG(GSMUseCmgf), FLG(GSMUseWscl), FLG(GSMUseCmgs), FLG(GSMUseSmsm2m), FLG(GSMUseMmmg), FLG(GSMUseCpoint),
    FLG(GSMUseGT), FLG(GSMSetTextModeOnce), NUM(InterCommandDelay), TXT_AS_IS(AuthTenantId),
    TXT_AS_IS(AuthClientId), TXT_AS_IS(AuthClientSecret), TXT_AS_IS(AuthAuthorizationEndpoint),
    TXT_AS_IS(AuthTokenEndpoint), TXT_AS_IS(AuthToken), TXT_AS_IS(AuthRefreshToken), TXT(GSMCMGLString),
    NUM(GSMCMGLDelay), NUM(InterMessageDelay), TXT(PauseChar), NUM(PauseTime), TXT(MessageBreakChar),
    FLG(LogCredentials), FLG(UseAlternateDNS), FLG(UseCarrierAuth), TXT(ResponseRecipient), TXT(ResponsePath),
    FLG(Responseincluderequest), KeyDef{"HttpPostType", &TemplateSettings::HttpPostType, Stored::Escaped, Fold::Lower},
    TXT(HttpSuccessResponse), TXT(HttpErrorResponse), NUM(HttpResponseTimeout),
    KeyDef{"HttpProtocol", &TemplateSettings::HttpProtocol, Stored::Escaped, Fold::Lower}, TXT(SubjectFilter),
    TXT(SubjectFilterDebugFile), TXT(Filter), TXT(FilterDebugFile), TXT(InterfaceFilter),
    TXT(InterfaceFilterDebugFile), TXT(RawInterfaceFilter), TXT(RawInterfaceFilterDebugFile), TXT(ReplyFilter),
    TXT(ReplyFilterDebugFile), FLG(UseFilterDll), FLG(UseFilterDllFile), FLG(SendMessageFile),
    KeyDef{"TcpProtocol", &TemplateSettings::TcpProtocol, Stored::Escaped, Fold::Lower}, TXT(RawTcpSuccessResponse),
    TXT(RawTcpErrorResponse), NUM(RawTcpResponseTimeout), TXT(RawSerialSuccessResponse),
    TXT(RawSerialErrorResponse), NUM(RawSerialResponseTimeout),
};

#undef TXT
#undef TXT_AS_IS
#undef NUM
#undef FLG

constexpr int kKeyCount = int(sizeof(kKeys) / sizeof(kKeys[0]));
static_assert(kKeyCount == 91, "a template has 91 keys");

// Lower-cased key word -> index into kKeys; "smtpsubjectdefault" is the one
// old spelling still read.
const QHash<QString, int>& keyIndex()
{
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        for (int i = 0; i < kKeyCount; ++i)
            h.insert(QString::fromLatin1(kKeys[i].word).toLower(), i);
        h.insert(QStringLiteral("smtpsubjectdefault"), h.value(QStringLiteral("subjectdefault")));
        return h;
    }();
    return index;
}

// Blanks (32) only: tabs belong to the key or value.
// The value's leading number, rounded halves to even; a value beyond the
// 32-bit range is clamped rather than ending the parse.
qint32 toTemplateNumber(const QString& value)
{
    double d = std::nearbyint(Val(value));
    if (std::isnan(d))
        return 0;
    if (d >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    if (d <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    return qint32(d);
}

bool isSet(const TemplateSettings& rec, const KeyDef& k)
{
    return std::visit([&](auto m) { return (rec.*m).Set; }, k.member);
}

void storeValue(TemplateSettings& rec, const KeyDef& k, const QString& value)
{
    if (auto m = std::get_if<FlagMember>(&k.member)) {
        (rec.**m).Set = true;
        (rec.**m).Value = value.toLower() == QLatin1String("true");
    } else if (auto m = std::get_if<NumberMember>(&k.member)) {
        (rec.**m).Set = true;
        (rec.**m).Value = toTemplateNumber(value);
    } else {
        auto t = std::get<TextMember>(k.member);
        QString v = mdlZLCommon::UnescapeText(value);
        if (k.fold == Fold::Lower)
            v = v.toLower();
        else if (k.fold == Fold::Upper)
            v = v.toUpper();
        (rec.*t).Set = true;
        (rec.*t).Value = v;
    }
}

// A blank at either end would be lost to the reader's trim: keep it as
// its escape so the value reads back exactly.
QString protectEndBlanks(QString v)
{
    qsizetype lead = 0;
    while (lead < v.size() && v.at(lead) == u' ')
        ++lead;
    if (lead == v.size())
        return QStringLiteral("\\032").repeated(lead);
    qsizetype trail = 0;
    while (trail < v.size() && v.at(v.size() - 1 - trail) == u' ')
        ++trail;
    return QStringLiteral("\\032").repeated(lead) + v.mid(lead, v.size() - lead - trail) +
           QStringLiteral("\\032").repeated(trail);
}

QString storedText(const KeyDef& k, const QString& value)
{
    QString v;
    if (k.stored == Stored::Escaped) {
        v = mdlZLCommon::EscapeText(VbValue(value));
    } else {
        v = value;
        v.replace(QLatin1Char('\\'), QLatin1String("\\092"));
        v.replace(QLatin1Char('\r'), QLatin1String("\\013"));
        v.replace(QLatin1Char('\n'), QLatin1String("\\010"));
    }
    // "=" would split the line into three parts and lose the setting.
    v.replace(QLatin1Char('='), QLatin1String("\\061"));
    return protectEndBlanks(v);
}

// One pass over the lines; firstWins leaves keys already set alone.
// Returns true when a line was reported.
bool readLines(TemplateSettings& rec, const QString& settings, bool firstWins, bool touchHasSettings,
               bool reportUnknown)
{
    bool reported = false;
    const auto& index = keyIndex();
    const QStringList lines = settings.split(QStringLiteral("\r\n"));
    for (const QString& line : lines) {
        const QStringList parts = line.split(QLatin1Char('='));
        if (parts.size() == 2) {
            if (touchHasSettings)
                rec.HasSettings = true;
            auto it = index.constFind(mdlZLCommon::TrimBlanks(parts[0]).toLower());
            if (it != index.constEnd()) {
                const KeyDef& k = kKeys[*it];
                if (!(firstWins && isSet(rec, k)))
                    storeValue(rec, k, mdlZLCommon::TrimBlanks(parts[1]));
                continue;
            }
        }
        if (reportUnknown) {
            const QString trimmed = mdlZLCommon::TrimWhitespace(line);
            if (!trimmed.isEmpty()) {
                mdlDatabase::TemplateUnknownSettingReporter()(QStringLiteral("Unknown setting: ") + trimmed);
                reported = true;
            }
        }
    }
    return reported;
}

void readPattern(TemplateText& field, const QString& text, bool firstWins, bool* hasSettings)
{
    const QString t = mdlZLCommon::TrimBlanks(text);
    if (t.isEmpty() || (firstWins && field.Set))
        return;
    if (hasSettings)
        *hasSettings = true;
    field.Set = true;
    field.Value = t;
}

}  // namespace

namespace mdlDatabase {

void DefaultTemplateSettings(TemplateSettings& rec)
{
    const QString unique = rec.Unique;
    rec = TemplateSettings{};
    rec.Unique = unique;
    rec.RequestedTime = NowCorrected();

    rec.SubjectDelimiter.Value = QStringLiteral(":");
    rec.SubjectDefault.Value = QStringLiteral("Text Message");
    rec.SubjectMaxChars.Value = QStringLiteral("0");
    rec.BodyMaxChars.Value = QStringLiteral("0");
    rec.ParameterDelimiter.Value = QStringLiteral("|");
    rec.InternetDomain.Value = QStringLiteral("example.com");
    rec.SMTPHelloHost.Value = QStringLiteral("%InternetDomain%");
    rec.SMTPForceAuth.Value = QStringLiteral("plain");
    rec.SMTPConnectTimeout.Value = 30;
    rec.SMTPSendReset.Value = true;
    rec.UseCarrierAuth.Value = true;
    rec.ModemWakeupCommand.Value = QStringLiteral("AT") + QChar(13);
    rec.ModemHangupCommand.Value = QStringLiteral("ATH0") + QChar(13);
    rec.PauseChar.Value = QStringLiteral("#");
    rec.PauseTime.Value = 1000;
    rec.InterCommandDelay.Value = 1000;
    rec.GSMUseCmgf.Value = true;
    rec.GSMUseCmgs.Value = true;
    rec.GSMUseGT.Value = true;
    rec.GSMCMGLString.Value = QStringLiteral("AT+CMGL=") + QChar(34) + QStringLiteral("REC UNREAD") + QChar(34);
    rec.HttpResponseTimeout.Value = 10;
    rec.HttpProtocol.Value = QStringLiteral("http");
    rec.TcpProtocol.Value = QStringLiteral("tcp");
    rec.RawTcpResponseTimeout.Value = 1;
    rec.RawSerialResponseTimeout.Value = 1;
    rec.SubjectTemplate.Value = QStringLiteral("%Subject%");
    rec.BodyTemplate.Value = QStringLiteral("%Subject%%SubjectDelimiter%%Message%");
}

bool ParseTemplateSettings(TemplateSettings& rec, const QString& settings, const QString& subject,
                           const QString& body, bool reportUnknown)
{
    const bool reported = readLines(rec, settings, false, true, reportUnknown);
    readPattern(rec.SubjectTemplate, subject, false, &rec.HasSettings);
    readPattern(rec.BodyTemplate, body, false, &rec.HasSettings);
    return reported;
}

void ReadTemplateSettingsFirstWins(TemplateSettings& rec, const QString& settings, const QString& subject,
                                   const QString& body)
{
    readLines(rec, settings, true, false, false);
    readPattern(rec.SubjectTemplate, subject, true, nullptr);
    readPattern(rec.BodyTemplate, body, true, nullptr);
}

void WriteTemplateSettings(const TemplateSettings& rec, QString& settings, QString& subject, QString& body)
{
    settings.clear();
    for (const KeyDef& k : kKeys) {
        if (!isSet(rec, k))
            continue;
        QString stored;
        if (auto m = std::get_if<FlagMember>(&k.member))
            stored = (rec.**m).Value ? QStringLiteral("True") : QStringLiteral("False");
        else if (auto m = std::get_if<NumberMember>(&k.member))
            stored = QString::number((rec.**m).Value);
        else
            stored = storedText(k, (rec.*std::get<TextMember>(k.member)).Value);
        settings += QLatin1String(k.word) + QStringLiteral(" = ") + stored + QStringLiteral("\r\n");
    }
    subject = rec.SubjectTemplate.Set ? rec.SubjectTemplate.Value : QString();
    body = rec.BodyTemplate.Set ? rec.BodyTemplate.Value : QString();
}

void MergeTemplateSettings(TemplateSettings& target, const TemplateSettings& source)
{
    if (!source.HasSettings)
        return;
    for (const KeyDef& k : kKeys) {
        std::visit(
            [&](auto m) {
                if ((source.*m).Set && !(target.*m).Set)
                    target.*m = source.*m;
            },
            k.member);
    }
    if (source.SubjectTemplate.Set && !target.SubjectTemplate.Set)
        target.SubjectTemplate = source.SubjectTemplate;
    if (source.BodyTemplate.Set && !target.BodyTemplate.Set)
        target.BodyTemplate = source.BodyTemplate;
}

const QStringList& TemplateKeyWords()
{
    static const QStringList words = [] {
        QStringList w;
        for (const KeyDef& k : kKeys)
            w << QString::fromLatin1(k.word);
        return w;
    }();
    return words;
}

std::function<void(const QString&)>& TemplateUnknownSettingReporter()
{
    static std::function<void(const QString&)> reporter = [](const QString& message) {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            QMessageBox::information(nullptr, QCoreApplication::applicationName(), message, QMessageBox::Ok);
    };
    return reporter;
}

}  // namespace mdlDatabase

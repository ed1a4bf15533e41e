// The template settings record: the parsed form of one templates row and,
// after merging, the working settings of one delivery. Offers the reset to
// defaults, the reader of "Key = value" texts, the writer of that text and
// the merge in order of precedence. None of them raises: unknown lines are
// skipped (or reported through a message box when asked), numbers beyond 32
// bits are clamped.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// One key of a template: whether a template gave it, and its value.
template <class T>
struct TemplateValue {
    bool Set = false;
    T Value{};
};

using TemplateText = TemplateValue<QString>;
using TemplateNumber = TemplateValue<qint32>;
using TemplateFlag = TemplateValue<bool>;

struct TemplateSettings {
    bool HasSettings = false;

    // The 91 keys with SubjectTemplate and BodyTemplate, in declared order.
    TemplateText From;
    TemplateText To;
    TemplateFlag StripNonPrintable;
    TemplateText StripCharacters;
    TemplateFlag FixBareEOL;
    TemplateFlag StripAlpha;
    TemplateFlag ExpandTabs;
    TemplateText InternetDomain;
    TemplateText EnvelopeFrom;
    TemplateText EnvelopeTo;
    TemplateFlag EnvelopeFromAsEmail;
    TemplateText ReplyTo;
    TemplateText ParameterDelimiter;
    TemplateFlag ForceAdhocEmail;
    TemplateFlag UseAlternateDNS;
    TemplateFlag UseCarrierAuth;
    TemplateNumber InterMessageDelay;
    TemplateText PauseChar;
    TemplateNumber PauseTime;
    TemplateText MessageBreakChar;
    TemplateFlag LogCredentials;
    TemplateText SubjectDelimiter;
    TemplateNumber SubjectSearchLength;
    TemplateText SubjectDefault;
    TemplateText SubjectTemplate;
    TemplateText SubjectMaxChars;
    TemplateText BodyTemplate;
    TemplateText BodyMaxChars;
    TemplateText ResponseRecipient;
    TemplateText ResponsePath;
    TemplateFlag Responseincluderequest;
    TemplateFlag IgnoreCD;
    TemplateText ModemWakeupCommand;
    TemplateText ModemHangupCommand;
    TemplateFlag UseTelnet;
    TemplateText SubjectFilter;
    TemplateText SubjectFilterDebugFile;
    TemplateText Filter;
    TemplateText FilterDebugFile;
    TemplateText InterfaceFilter;
    TemplateText InterfaceFilterDebugFile;
    TemplateText RawInterfaceFilterDebugFile;
    TemplateText RawInterfaceFilter;
    TemplateText ReplyFilter;
    TemplateText ReplyFilterDebugFile;
    TemplateFlag UseFilterDll;
    TemplateFlag UseFilterDllFile;
    TemplateFlag SendMessageFile;
    TemplateFlag AltParser;
    TemplateFlag AltParserStripTags;
    TemplateFlag GroupLabelAfter;
    TemplateText SMTPHelloHost;
    TemplateText SMTPForceAuth;
    TemplateFlag SMTPForceStartTls;
    TemplateText SMTPTLSVersion;
    TemplateFlag SMTPQpEncode;
    TemplateNumber SMTPConnectTimeout;
    TemplateFlag SMTPUseDkim;
    TemplateFlag SMTPSendReset;
    TemplateFlag SmtpFriendlyNames;
    TemplateText WCTPResponsesTo;
    TemplateFlag WCTPBase64Encode;
    TemplateFlag SNPPMessOnly;
    TemplateText HttpPostType;
    TemplateText HttpSuccessResponse;
    TemplateText HttpErrorResponse;
    TemplateNumber HttpResponseTimeout;
    TemplateText HttpProtocol;
    TemplateText TcpProtocol;
    TemplateText RawTcpSuccessResponse;
    TemplateText RawTcpErrorResponse;
    TemplateNumber RawTcpResponseTimeout;
    TemplateText RawSerialSuccessResponse;
    TemplateText RawSerialErrorResponse;
    TemplateNumber RawSerialResponseTimeout;
    TemplateFlag GSMUseCmgf;
    TemplateFlag GSMUseWscl;
    TemplateFlag GSMUseCmgs;
    TemplateFlag GSMUseSmsm2m;
    TemplateFlag GSMUseMmmg;
    TemplateFlag GSMUseCpoint;
    TemplateFlag GSMUseGT;
    TemplateFlag GSMSetTextModeOnce;
    TemplateText GSMCMGLString;
    TemplateNumber GSMCMGLDelay;
    TemplateNumber InterCommandDelay;
    TemplateText AuthTenantId;
    TemplateText AuthClientId;
    TemplateText AuthClientSecret;
    TemplateText AuthAuthorizationEndpoint;
    TemplateText AuthTokenEndpoint;
    TemplateText AuthToken;
    TemplateText AuthRefreshToken;

    // Message context: filled per message by the senders, read by the macro
    // expander and the formatter; never parsed, written or merged.
    QString Interface;
    QString Connector;
    QString Carrier;
    QString Recipient;
    QString RecipientFullName;
    QString OriginalRecipient;
    QString LastRecipient;
    QString RecipientId;
    QString Sender;
    QString OriginalMessage;
    QString Comment1;
    QString Comment2;
    QString Comment3;
    QString Comment4;
    QDateTime RequestedTime;
    qint32 Station = 0;
    QString LoginName;
    QString ComputerName;
    QString Ordinix;
    QString Unique;  // kept across resets
    bool UsesOrdinix = false;
    QString DelimiterFound;
    QString Subject;
    QString Message;
};

namespace mdlDatabase {

// Every key unset at its default, HasSettings false, the message context
// empty with RequestedTime the corrected now; Unique keeps its value.
void DefaultTemplateSettings(TemplateSettings& rec);

// Reads a settings text with the row's subject and body into rec, setting
// only (the caller resets first). With reportUnknown, every line that is
// not a known setting and not blank is shown as "Unknown setting: <line>";
// the result is true when one was shown.
bool ParseTemplateSettings(TemplateSettings& rec, const QString& settings, const QString& subject,
                           const QString& body, bool reportUnknown);

// The settings text of rec's set keys in the writer's order, each line
// "Key = value" CR LF, and the set subject and body patterns (else empty).
void WriteTemplateSettings(const TemplateSettings& rec, QString& settings, QString& subject, QString& body);

// Copies into target every key (and pattern) that source sets and target
// does not; nothing when source has no settings.
void MergeTemplateSettings(TemplateSettings& target, const TemplateSettings& source);

// The same reading of lines and conversion of values as the parser, but a
// key already set in rec is never overwritten (the first template, and the
// first line, that gives a key decides it); nothing is reported and
// HasSettings is left alone. The administration program's chain reader.
void ReadTemplateSettingsFirstWins(TemplateSettings& rec, const QString& settings, const QString& subject,
                                   const QString& body);

// The key words in the writer's order (91 entries).
const QStringList& TemplateKeyWords();

// Shows the "Unknown setting: " box; tests and programs without windows
// replace it. Receives the whole message text.
std::function<void(const QString& message)>& TemplateUnknownSettingReporter();

}  // namespace mdlDatabase

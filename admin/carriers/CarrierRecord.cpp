/*
 * Holds the protocol table and turns page texts into the strings stored for a carrier. Protocols()
 * builds the table on its first call and keeps it; the two lookups hand out pointers into it. A
 * page gets from list text to row with FindProtocol, and a stored dial_type leads back to its row
 * through ProtocolOfDialType. DialType, NodeTag and ModemSettings choose their form by the row's
 * lineForm, so a new protocol is mostly a new row.
 */
#include "admin/carriers/CarrierRecord.h"

namespace zladmin::carriers {

namespace {

const QString kStrip = QStringLiteral("StripNonPrintable = True");
const QString kNoSearch = QStringLiteral("SubjectSearchLength = 0");

// Builds one row. The host and port flags are worked out from the panel, so a row cannot
// contradict its panel; parity and dataBits may be omitted and are then "", which leaves those
// page fields alone.
Protocol Make(const char* name, const char* code, Panel panel, LineForm form, bool init, QStringList baudList,
              const char* baudText, const char* maxChars, QStringList lines, const char* parity = "",
              const char* dataBits = "")
{
    Protocol p;
    p.name = QLatin1String(name);
    p.code = QLatin1String(code);
    p.panel = panel;
    p.lineForm = form;
    p.usesInitString = init;
    // RawTCP (Panel::TCP) gets both flags, SMTP (Panel::Email) only portField, and TAP
    // (Panel::TAP) neither.
    p.hostField = panel == Panel::SNPP || panel == Panel::TCP || panel == Panel::GSMIP;
    p.portField = p.hostField || panel == Panel::Email;
    p.baudList = std::move(baudList);
    p.baudText = QLatin1String(baudText);
    p.maxChars = QLatin1String(maxChars);
    p.parity = QLatin1String(parity);
    p.dataBits = QLatin1String(dataBits);
    p.templateLines = std::move(lines);
    return p;
}

// The order here is the list order. Names and codes must each stay unique, because both lookups
// stop at the first match. The rows use kStrip and kNoSearch, which are set up at program start,
// so the table must not be asked for from another file's static initialiser.
QVector<Protocol> MakeProtocols()
{
    const QStringList rates = RateList();
    const QStringList web{QStringLiteral("80"), QStringLiteral("443")};
    QVector<Protocol> list{
        Make("AwsSns", "sns", Panel::SNPP, LineForm::Port, false, web, "443", "240", {kStrip, kNoSearch}),
        Make("FAX", "fax", Panel::Fax, LineForm::Port, true,
             {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("2.0")}, "2", "6000", {kNoSearch}),
        Make("FAXSrv", "fxs", Panel::FaxSrv, LineForm::None, false, {}, "", "6000", {kNoSearch}),
        Make("File", "fil", Panel::File, LineForm::Port, false,
             {QStringLiteral(".asc"), QStringLiteral(".log"), QStringLiteral(".txt")}, ".asc", "1024", {kNoSearch}),
        Make("GSM-AT", "gsm", Panel::GSM, LineForm::Serial, true, rates, "1200", "160",
             {kStrip, QStringLiteral("InterMessageDelay = 1500"), kNoSearch}, "None", "8"),
        Make("GSM-AT-IP", "gip", Panel::GSMIP, LineForm::Port, true, {QStringLiteral("5000")}, "5000", "160",
             {kStrip, QStringLiteral("InterMessageDelay = 1500"), kNoSearch}),
        Make("HTTPGET", "get", Panel::SNPP, LineForm::Port, false, web, "80", "240", {kNoSearch}),
        Make("HTTPPOST", "pst", Panel::SNPP, LineForm::Port, false, web, "80", "240",
             {QStringLiteral("HttpPostType = HeadBody"), kNoSearch}),
        Make("RawSerial", "ser", Panel::TAP, LineForm::Serial, true, rates, "9600", "1024",
             {QStringLiteral("SubjectDefault =")}, "None", "8"),
        Make("RawTCP", "tcp", Panel::TCP, LineForm::Port, true, {QStringLiteral("23")}, "23", "1024", {kNoSearch}),
        Make("SMTP", "eml", Panel::Email, LineForm::Port, false,
             {QStringLiteral("25"), QStringLiteral("25 STARTTLS"), QStringLiteral("465 SSL/TLS"),
              QStringLiteral("587 STARTTLS")},
             "25", "240",
             {QStringLiteral("SubjectDelimiter = \\013\\010|\\013|\\010"), QStringLiteral("SubjectSearchLength = 40"),
              QStringLiteral("SubjectDefault = Text Message")}),
        Make("SNPP", "snp", Panel::SNPP, LineForm::Port, false, {QStringLiteral("444")}, "444", "999", {kNoSearch}),
        Make("TAP", "tap", Panel::TAP, LineForm::Serial, true, rates, "1200", "240", {kStrip, kNoSearch}, "Even",
             "7"),
        Make("TAP-IP", "tip", Panel::SNPP, LineForm::Port, false, {QStringLiteral("5001")}, "5001", "240",
             {kStrip, kNoSearch}),
        Make("TONE", "ton", Panel::TONE, LineForm::Tone, true, rates, "1200", "10",
             {kStrip, QStringLiteral("StripAlpha = True"), kNoSearch}),
        Make("UCP", "ucp", Panel::TAP, LineForm::Serial, true, rates, "1200", "160", {kStrip, kNoSearch}, "None",
             "8"),
        Make("WCTP", "wct", Panel::SNPP, LineForm::Port, false, web, "80", "999",
             {QStringLiteral("WctpBase64Encode = True"), kNoSearch}),
        Make("XMPP", "xmp", Panel::SNPP, LineForm::Port, false, {QStringLiteral("5222")}, "5222", "1024",
             {kStrip, kNoSearch}),
    };
    // Only FAXSrv has this panel. Its baudList is empty, and without keepBaud choosing it would
    // clear the Baud list.
    for (Protocol& p : list)
        p.keepBaud = p.panel == Panel::FaxSrv;
    return list;
}

}  // namespace

const QVector<Protocol>& Protocols()
{
    // Built once and const afterwards, so a Protocol pointer from either lookup stays valid while
    // the program runs and must not be deleted.
    static const QVector<Protocol> list = MakeProtocols();
    return list;
}

const Protocol* FindProtocol(const QString& name)
{
    for (const Protocol& p : Protocols())
        if (p.name == name)
            return &p;
    return nullptr;
}

const Protocol* ProtocolOfDialType(const QString& dialType)
{
    // "tone-,,@" is cut to "ton" and finds TONE, whatever wait string follows. A text shorter than
    // three letters stays as it is and matches no row.
    const QString code = dialType.left(3);
    for (const Protocol& p : Protocols())
        if (p.code == code)
            return &p;
    return nullptr;
}

const QStringList& RateList()
{
    static const QStringList rates{QStringLiteral("110"),   QStringLiteral("300"),   QStringLiteral("600"),
                                   QStringLiteral("1200"),  QStringLiteral("2400"),  QStringLiteral("4800"),
                                   QStringLiteral("9600"),  QStringLiteral("19200"), QStringLiteral("38400"),
                                   QStringLiteral("57600"), QStringLiteral("115200")};
    return rates;
}

QString DialType(const Protocol& p, const QString& waitString)
{
    // With the wait string ",,@" this gives "tone-,,@". The prefix must go on beginning with the
    // code "ton", or ProtocolOfDialType would no longer find the row.
    if (p.lineForm == LineForm::Tone)
        return QStringLiteral("tone-") + waitString.trimmed();
    return p.code;
}

QString NodeTag(const Protocol& p) { return p.lineForm == LineForm::Tone ? QStringLiteral("tone") : p.code; }

// The comparison is exact, so "even" gives "" just as an empty text does. ModemSettings then
// leaves the place between its commas empty.
QString ParityLetter(const QString& parity)
{
    if (parity == QLatin1String("Even"))
        return QStringLiteral("e");
    if (parity == QLatin1String("None"))
        return QStringLiteral("n");
    if (parity == QLatin1String("Odd"))
        return QStringLiteral("o");
    return QString();
}

QString ModemSettings(const Protocol& p, const QString& baud, const QString& parity, const QString& dataBits,
                      const QString& stopBits)
{
    switch (p.lineForm) {
    case LineForm::Serial:
        // TAP with 1200, Even, 7 and 1 gives "1200,e,7,1". The four places keep their order even
        // when a field is blank.
        return baud.trimmed() + QLatin1Char(',') + ParityLetter(parity.trimmed()) + QLatin1Char(',') +
               dataBits.trimmed() + QLatin1Char(',') + stopBits.trimmed();
    case LineForm::Tone:
        // The parity, data bits and stop bits passed in are ignored here: 1200 gives "1200,n,8,1".
        return baud.trimmed() + QStringLiteral(",n,8,1");
    case LineForm::Port:
        // The whole Baud text is stored, not just a number: "587 STARTTLS" for SMTP or ".asc" for
        // File. Only outer blanks go.
        return baud.trimmed();
    case LineForm::None:
        break;
    }
    return QString();
}

QString TemplateSettings(const Protocol& p)
{
    QString text;
    // The last line gets its CR LF too, so a further line can simply be appended; a row without
    // lines gives "".
    for (const QString& line : p.templateLines)
        text += line + QStringLiteral("\r\n");
    return text;
}

}  // namespace zladmin::carriers

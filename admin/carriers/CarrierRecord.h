// The carrier as the carrier pages store it: the protocol table (list text,
// protocol code, panel, node tag), what a protocol choice puts into the page
// (its Baud list and texts), and the stored forms of dial_type, the line
// settings and the carrier template row's default lines. Pure data and text;
// a protocol text outside the table is nullptr and stores nothing of its own.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace zladmin::carriers {

// The panels that arrange the Add and Edit pages for a family of protocols.
enum class Panel { Email, Fax, FaxSrv, TAP, GSM, SNPP, TCP, GSMIP, File, TONE };

// How the page's line fields become modem_settings.
enum class LineForm { Serial, Tone, Port, None };

struct Protocol {
    QString name;        // the lstProtocol text
    QString code;        // the three letters at the head of dial_type
    Panel panel;
    LineForm lineForm;
    bool usesInitString; // init_string stored from finit_string
    bool hostField;      // the panel calls fphone_number "Host"
    bool portField;      // the panel calls Baud "Port"
    // What choosing it puts into the page; an empty list with keepBaud false
    // clears the list.
    QStringList baudList;
    bool keepBaud = false;   // list and text left as they are
    QString baudText;        // "" with setBaudText false: no text
    QString maxChars;
    QString parity;          // "" leaves the field
    QString dataBits;
    QStringList templateLines;
};

// The 18 protocols in list order.
const QVector<Protocol>& Protocols();
// By list text (exact, case included); nullptr when none.
const Protocol* FindProtocol(const QString& name);
// By the first three letters of a stored dial_type (case significant);
// nullptr when none.
const Protocol* ProtocolOfDialType(const QString& dialType);

// The rates several protocols offer in Baud.
const QStringList& RateList();

// dial_type: the code, for "TONE" "tone-" and the trimmed wait string.
QString DialType(const Protocol& p, const QString& waitString);
// The carrier node's tag: the code, for "TONE" "tone".
QString NodeTag(const Protocol& p);
// "e"/"n"/"o" of "Even"/"None"/"Odd", "" for anything else.
QString ParityLetter(const QString& parity);
// modem_settings from the trimmed field texts; "" for LineForm::None.
QString ModemSettings(const Protocol& p, const QString& baud, const QString& parity, const QString& dataBits,
                      const QString& stopBits);
// The template row's settings: each default line followed by CR LF.
QString TemplateSettings(const Protocol& p);

}  // namespace zladmin::carriers

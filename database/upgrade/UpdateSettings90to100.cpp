/*
 * Moves settings of older releases to where the new one looks for them: registry values and old
 * global template keys go into template rows, and the %Pin% macro becomes %RecipientId%.
 * SettingsUpgrade::Run drives it in a fixed order, because the steps share rows held in memory.
 * The global row is changed in memory and saved whole near the end, while carrier and other
 * templates are updated in the database as each step goes. Registry deletions, notice files and
 * the report are queued in AfterCommitActions, so that none of them happens before the database
 * change is final. Each change adds a line to the report, whose text is fixed by the last step.
 */
#include "database/upgrade/UpdateSettings90to100.h"

#include "database/upgrade/UpgradeSteps.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/TemplateSettings.h"
#include "shared/db/mdlDatabaseTemplates.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/log/ZlError.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/registry/Registry.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/text/Cp1252.h"
#include "shared/text/mdlZLCommonText.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cmath>
#include <cerrno>
#include <optional>

#include <unistd.h>

namespace mdlZLAdmin {

namespace {

// Settings texts are split and joined on this exact pair, so a lone line feed does not end a
// settings line here.
const QString kCrLf = QStringLiteral("\r\n");
const QString kPin = QStringLiteral("%Pin%");
// The replacement does not contain %Pin%, so a text already converted is not matched a second
// time.
const QString kRecipientId = QStringLiteral("%RecipientId%");

// A file of the upgrade (a template of the program folder, the report in
// the database folder) written anew inside its folder as the folder's rule
// opens it: a part made afresh and renamed over the old file, so a link put
// at its name is replaced, never written through. A failure raises the file
// error, so the upgrade's error road retries it and never reports a change
// that did not happen.
OwnFolder folderOf(const QString& file, OwnFolder::Rule rule)
{
    // The cut keeps the closing slash: "/a/b/c.txt" opens "/a/b/". A name without a slash gives an
    // empty folder path, as lastIndexOf returns -1.
    OwnFolder folder(file.left(file.lastIndexOf(QLatin1Char('/')) + 1), rule);
    // A missing folder is handed back unopened instead of raising, because the callers differ:
    // WriteWhole treats it as an error, while the removal of an old report takes it as nothing to
    // remove.
    if (!folder.IsOpen() && !folder.Missing())
        throw ZlError::fromErrno(EACCES, folder.Path(), true);
    return folder;
}

void WriteWhole(const QString& file, const QByteArray& bytes, OwnFolder::Rule rule)
{
    const OwnFolder folder = folderOf(file, rule);
    if (!folder.IsOpen())
        throw ZlError::fromErrno(ENOENT, folder.Path(), true);
    // Only the bare name is passed, as the folder is already open. errno is read straight after
    // the failed write, before another call can change it.
    if (!folder.WriteBytes(file.mid(file.lastIndexOf(QLatin1Char('/')) + 1), bytes, true))
        throw ZlError::fromErrno(errno, file);
}

// How a raw value becomes settings text. Escaped undoes escapes in the source first, Text takes a
// source already unescaped. WholeNumber wants the entire text to be a number, LeadingNumber takes
// the number it begins with. YesNo and TrueText give the same result in lineValue.
enum class Conv { Text, Escaped, YesNo, TrueText, WholeNumber, LeadingNumber };

// One template row as its text: settings, subject, body.
struct Row {
    bool exists = false;
    QString settings, subject, body;
    // Kept apart from the settings text so that writeBack can set these keys again on a freshly
    // read interface row.
    QList<QPair<QString, QString>> moved;  // keys given here: key, value text
};

// ---- the lines of a settings text ------------------------------------------

QString keyOf(const QString& line) { return line.section(QLatin1Char('='), 0, 0).trimmed(); }

// A key counts as set even when its value is empty: "PauseChar =" is a hit. Lines without an
// equals sign are passed over, so plain text that happens to match the key does not count.
bool hasKey(const QString& settings, const QString& key)
{
    for (const QString& line : settings.split(kCrLf))
        if (line.contains(QLatin1Char('=')) && keyOf(line).compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The key spelt as the template writer spells it.
QString spelling(const QString& key)
{
    // Matching ignores case but the result takes the listed spelling; a key that is not in the
    // list is written as the caller gave it.
    for (const QString& k : mdlDatabase::TemplateKeyWords())
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return k;
    return key;
}

// The text with the key's line in place of its old one, or added at the end;
// every other line kept as it stands.
QString withLine(const QString& settings, const QString& key, const QString& valueText)
{
    const QString line = spelling(key) + QStringLiteral(" = ") + valueText;
    // Text that ends in a line break splits into a last empty entry, which is dropped so the join
    // below does not leave a blank line before an added key. Empty settings split into one empty
    // entry, so adding PauseTime with 3 gives just "PauseTime = 3" and a line break.
    QStringList lines = settings.split(kCrLf);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    bool replaced = false;
    // The loop goes on after a hit, so a key that stands twice gets the new value on both lines
    // and no old value is left to be read.
    for (QString& l : lines)
        if (l.contains(QLatin1Char('=')) && keyOf(l).compare(key, Qt::CaseInsensitive) == 0) {
            l = line;
            replaced = true;
        }
    if (!replaced)
        lines << line;
    return lines.join(kCrLf) + kCrLf;
}

// Matches keys without regard to case and also drops blank lines, which withLine keeps apart from
// the last. When nothing remains the result is an empty text, not a single line break.
QString withoutKeys(const QString& settings, const QStringList& keys)
{
    QStringList kept;
    for (const QString& l : settings.split(kCrLf)) {
        if (l.isEmpty())
            continue;
        if (l.contains(QLatin1Char('=')) && keys.contains(keyOf(l), Qt::CaseInsensitive))
            continue;
        kept << l;
    }
    return kept.isEmpty() ? QString() : kept.join(kCrLf) + kCrLf;
}

// ---- values ------------------------------------------------------------------

std::optional<qint32> roundToInt(double v)
{
    // NaN and infinity go first: NaN compares false with both limits below and would get through
    // to the cast.
    if (!std::isfinite(v))
        return std::nullopt;
    const double r = std::nearbyint(v);  // halves to the even neighbour
    // The range is tested after rounding and before the cast, since casting a double outside the
    // range of qint32 is undefined. 2147483647.4 rounds down and fits; 2147483647.5 rounds to
    // 2147483648 and gives nothing.
    if (r < -2147483648.0 || r > 2147483647.0)
        return std::nullopt;
    return qint32(r);
}

// The strict reading: whatever is left after trimming and taking out commas must be a number.
// "1,500" gives 1500 and " 12.5 " gives 12, while "250ms" and an empty text give nothing, which
// the caller reports.
std::optional<qint32> wholeNumber(const QString& text)
{
    bool ok = false;
    QString t = text.trimmed();
    t.remove(QLatin1Char(','));
    const double v = t.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return roundToInt(v);
}

// The lenient reading: spaces, tabs and line feeds are removed wherever they stand, then the
// longest number at the start counts. "250 ms" gives 250, "1 500" gives 1500 and "5e" gives 5, as
// the exponent needs a digit.
std::optional<qint32> leadingNumber(const QString& text)
{
    QString t = text;
    t.remove(QRegularExpression(QStringLiteral("[ \\t\\n]")));
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    const auto m = number.match(t);
    // Text without a number at its start counts as 0, so the empty result is left for numbers too
    // large for qint32, such as "1e10".
    if (!m.hasMatch())
        return 0;
    return roundToInt(m.captured(0).toDouble());
}

// Only the word itself counts, in any letter case. There is no trimming, so " true" and "1" are
// both a no.
bool yes(const QString& text) { return text.toLower() == QLatin1String("true"); }

// The value's text in a settings line, or nothing when it is no number.
std::optional<QString> lineValue(const QString& raw, Conv conv)
{
    // Just the two number conversions can come back empty; the text and yes/no ones give a value
    // for every input. registrySwitches relies on that.
    switch (conv) {
    case Conv::Text:
        return mdlZLCommon::EscapeText(VbValue(raw));
    case Conv::Escaped:
        // Registry text may hold escapes of its own. Undoing them first keeps them from being
        // escaped twice when the value is written into a settings line.
        return mdlZLCommon::EscapeText(VbValue(mdlZLCommon::UnescapeText(raw)));
    case Conv::YesNo:
    case Conv::TrueText:
        return yes(raw) ? QStringLiteral("True") : QStringLiteral("False");
    case Conv::WholeNumber:
        if (const auto n = wholeNumber(raw))
            return QString::number(*n);
        return std::nullopt;
    case Conv::LeadingNumber:
        if (const auto n = leadingNumber(raw))
            return QString::number(*n);
        return std::nullopt;
    }
    return std::nullopt;
}

// ---- the run -------------------------------------------------------------------

class SettingsUpgrade {
public:
    explicit SettingsUpgrade(DBObject& db) : db_(db) {}
    void Run();

private:
    Row read(int type, const QString& name);
    void save(int type, const QString& name, const Row& row);
    void line(const QString& text) { report_ << text; }
    QString registry(const QString& name) { return mdlZLRegistry::QueryValueLM(mdlZLRegistry::ProductKey, name); }
    // The answer of ValueExists is a text, so it is compared with "True" rather than tested as a
    // flag.
    bool inRegistry(const QString& name)
    {
        return mdlZLRegistry::ValueExists(mdlZLRegistry::ProductKey, name, HKEY_LOCAL_MACHINE) == QLatin1String("True");
    }
    void deleteAfterCommit(const QString& key, const QString& name);
    QStringList carriersOf(const QStringList& codes);
    void carrierUpdate(const QString& carrier, const QString& key, const QString& valueText, const QString& reportLine);
    void registrySwitches();
    void registryIntoCarriers();
    void readGlobalList();
    void families();
    void pinInRows();
    void writeBack();
    void scheduleFiles();
    void scheduleReport();

    // Held by reference: the connection belongs to the caller and must outlive this object. Queued
    // actions do not use it.
    DBObject& db_;
    QStringList report_;
    // Loaded at the start of Run. global_ is the working copy that gets saved; the other two serve
    // for the key tests and for their moved lists, and their settings text is not what writeBack
    // saves.
    Row global_, roverid_, zovera_;
    QList<QPair<QString, QString>> globalList_;  // lower-case name, value
};

// With several rows of the same type and name, the one with the lowest record_id is taken. Without
// a row the result has empty texts, so hasKey finds nothing and a key can still be added.
Row SettingsUpgrade::read(int type, const QString& name)
{
    Row row;
    auto rs = db_.OpenRecordset(QStringLiteral("SELECT \"settings\", \"subject\", \"body\" FROM \"templates\" WHERE "
                                               "\"type\" = ? AND \"name\" = ? ORDER BY \"record_id\""),
                                8, true, true, -1, {type, name});
    if (!rs->Eof()) {
        row.exists = true;
        row.settings = rs->Fields(0).toText();
        row.subject = rs->Fields(1).toText();
        row.body = rs->Fields(2).toText();
    }
    return row;
}

void SettingsUpgrade::save(int type, const QString& name, const Row& row)
{
    mdlDatabase::SaveTemplate(type, name, row.settings, row.subject, row.body, db_);
}

void SettingsUpgrade::deleteAfterCommit(const QString& key, const QString& name)
{
    // The strings are captured by value and this object is not captured, because it is a temporary
    // that is gone by the time the queued action runs.
    AfterCommitActions() << [key, name] { mdlZLRegistry::DeleteValue(HKEY_LOCAL_MACHINE, key, name); };
}

// Builds one placeholder for each code with the values in the same order: gsm and gip give
// "dial_type" = ? OR "dial_type" = ?. The list must not be empty, or WHERE would stand without a
// condition; the tables here name at least one code in each entry.
QStringList SettingsUpgrade::carriersOf(const QStringList& codes)
{
    QStringList marks;
    QVariantList values;
    for (const QString& c : codes) {
        marks << QStringLiteral("\"dial_type\" = ?");
        values << c;
    }
    QStringList out;
    auto rs = db_.OpenRecordset(QStringLiteral("SELECT \"carrier\" FROM \"carriers\" WHERE ") +
                                    marks.join(QStringLiteral(" OR ")),
                                8, true, true, -1, values);
    for (; !rs->Eof(); rs->MoveNext())
        out << rs->Fields(0).toText();
    return out;
}

// A carrier's template gets the key unless it has it; its other lines,
// subject and body stay as they are.
void SettingsUpgrade::carrierUpdate(const QString& carrier, const QString& key, const QString& valueText,
                                    const QString& reportLine)
{
    // Read anew on each call, so keys that earlier rules gave this carrier are seen and kept. The
    // first value to arrive stays, and one set in the carrier's own template wins over both the
    // registry and the global template.
    Row row = read(30, carrier);
    if (hasKey(row.settings, key))
        return;
    row.settings = withLine(row.settings, key, valueText);
    save(30, carrier, row);
    line(reportLine + carrier + QStringLiteral(" Carrier template"));
}

void SettingsUpgrade::registrySwitches()
{
    struct Rule {
        const char* value;
        Row* target;
        const char* key;
        bool alsoGlobal;  // not moved when the global template sets it either
        Conv conv;
        const char* where;
    };
    // The target pointers lead to this object's own rows, so a key set by one rule is visible to
    // the rules after it. Nothing is written to the database in this step.
    const Rule rules[] = {
        {"Subject_Delimiter", &global_, "SubjectDelimiter", false, Conv::Escaped, "Global template"},
        {"RovErid_Alt_Parser", &roverid_, "AltParser", true, Conv::YesNo, "RovErid Interface template"},
        {"RovErid_AP_Strip_Tags", &roverid_, "AltParserStripTags", true, Conv::YesNo, "RovErid Interface template"},
        {"WebGroupLabelAfter", &zovera_, "GroupLabelAfter", true, Conv::YesNo, "ZovEra Interface template"},
        {"SMTP_Force_Auth", &global_, "SmtpForceAuth", false, Conv::TrueText, "Global template"},
        {"SMTP_Force_STARTTLS", &global_, "SmtpForceStartTls", false, Conv::YesNo, "Global template"},
        {"SnppMessOnly", &global_, "SnppMessOnly", false, Conv::YesNo, "Global template"},
    };
    for (const Rule& r : rules) {
        const QString name = QLatin1String(r.value), key = QLatin1String(r.key);
        if (!inRegistry(name))
            continue;
        // For the interface keys a value in the global template counts as set too. Moving the
        // registry value into the interface row would otherwise put it beside a choice already
        // made globally.
        const bool set = hasKey(r.target->settings, key) || (r.alsoGlobal && hasKey(global_.settings, key));
        if (!set) {
            // Taken without a test for an empty result, which holds only while this table has no
            // number conversion. A rule with WholeNumber or LeadingNumber would need the check
            // made in registryIntoCarriers.
            const QString valueText = *lineValue(registry(name), r.conv);
            r.target->settings = withLine(r.target->settings, key, valueText);
            // The changed settings text serves later key tests, while this note is what carries
            // the key into a roverid or zovera row when writeBack reads it again.
            r.target->moved << qMakePair(key, valueText);
            line(name + QStringLiteral(" registry setting moved to ") + key + QStringLiteral(" in the ") +
                 QLatin1String(r.where));
        }
        // Also queued when the key was already set: the template's value stands and the registry
        // value has no further use.
        deleteAfterCommit(mdlZLRegistry::ProductKey, name);
    }
}

void SettingsUpgrade::registryIntoCarriers()
{
    struct Rule {
        const char* value;
        const char* key;
        QStringList codes;
        Conv conv;
    };
    // Several registry values feed the same key, but for any one key a dial type is listed once,
    // so no two values compete for a carrier. A new rule should keep to that, since carrierUpdate
    // would let the earlier one win.
    const QList<Rule> rules = {
        {"GSM_Message_Delay", "InterMessageDelay", {"gsm", "gip"}, Conv::WholeNumber},
        {"SERIAL_Message_Delay", "InterMessageDelay", {"ser"}, Conv::WholeNumber},
        {"SMTP_Message_Delay", "InterMessageDelay", {"eml"}, Conv::WholeNumber},
        {"SNPP_Message_Delay", "InterMessageDelay", {"snp"}, Conv::WholeNumber},
        {"TAP_Message_Delay", "InterMessageDelay", {"tap", "tip"}, Conv::WholeNumber},
        {"TCP_Message_Delay", "InterMessageDelay", {"tcp"}, Conv::WholeNumber},
        {"UCP_Message_Delay", "InterMessageDelay", {"ucp"}, Conv::WholeNumber},
        {"WCTP_Message_Delay", "InterMessageDelay", {"wct"}, Conv::WholeNumber},
        {"POST_Message_Delay", "InterMessageDelay", {"pst"}, Conv::WholeNumber},
        {"GET_Message_Delay", "InterMessageDelay", {"get"}, Conv::WholeNumber},
        {"TCP_Pause_Char", "PauseChar", {"tcp", "gip"}, Conv::Escaped},
        {"SERIAL_Pause_Char", "PauseChar", {"ser", "gsm"}, Conv::Escaped},
        {"TCP_Pause_Time", "PauseTime", {"tcp", "gip"}, Conv::WholeNumber},
        {"SERIAL_Pause_Time", "PauseTime", {"ser", "gsm"}, Conv::WholeNumber},
    };
    for (const Rule& r : rules) {
        const QString name = QLatin1String(r.value), key = QLatin1String(r.key);
        if (!inRegistry(name))
            continue;
        const QString raw = registry(name);
        // Converted once, before any carrier is touched, so a bad number changes no template at
        // all. "1,500" is written as 1500 in each matching carrier, while "fast" is reported and
        // skipped.
        const auto valueText = lineValue(raw, r.conv);
        if (!valueText) {
            // Left where it is, so that nothing taken from the registry is lost.
            line(name + QStringLiteral(" registry setting not moved: \"") + raw + QStringLiteral("\" is not a number"));
            continue;
        }
        for (const QString& carrier : carriersOf(r.codes))
            carrierUpdate(carrier, key, *valueText,
                          name + QStringLiteral(" registry setting moved to ") + key + QStringLiteral(" in the "));
        // Reached only with a usable value; the branch above leaves before this, which is what
        // keeps an unconverted value in the registry.
        deleteAfterCommit(mdlZLRegistry::ProductKey, name);
    }
}

// Reads the stored row, not global_, so the list shows the settings as they were before the
// registry values were merged in. It must run before writeBack, which removes the very keys that
// families looks up here.
void SettingsUpgrade::readGlobalList()
{
    auto rs = db_.OpenRecordset(
        QStringLiteral("SELECT \"settings\" FROM \"templates\" WHERE \"type\" = 0 ORDER BY \"record_id\" LIMIT 1"));
    if (rs->Eof())
        return;
    for (const QString& l : rs->Fields(0).toText().split(kCrLf)) {
        const QStringList parts = l.split(QLatin1Char('='));
        // Only lines with exactly one equals sign are taken. The name is put in lower case because
        // families compares it directly with its lower-case keys, and the value is unescaped here,
        // which is why Conv::Text is enough for the protocol family.
        if (parts.size() == 2)
            globalList_ << qMakePair(parts[0].trimmed().toLower(), mdlZLCommon::UnescapeText(parts[1]));
    }
}

// One old key, the shared key that replaces it, and the dial types that receive the global value.
// The old key must be in lower case, as it is compared with the names in globalList_ without
// folding.
struct Family {
    const char* key;
    const char* newKey;
    QStringList codes;
    Conv conv;
    const char* renameText;
    const char* moveText;
};

// Shared by families, which moves the values, and writeBack, which takes the same keys out of the
// global template, so an entry added here takes part in both.
const QList<Family>& Families()
{
    static const QList<Family> families = {
        {"gsmintercommanddelay", "InterCommandDelay", {"gsm", "gip"}, Conv::LeadingNumber,
         "GsmInterCommandDelay template renamed to InterCommandDelay in the ",
         "GsmInterCommandDelay Global template setting moved to InterCommandDelay in the "},
        {"smtpintercommanddelay", "InterCommandDelay", {"eml"}, Conv::LeadingNumber,
         "SmtpInterCommandDelay template renamed to InterCommandDelay in the ",
         "SmtpInterCommandDelay Global template setting moved to InterCommandDelay in the "},
        {"snppintercommanddelay", "InterCommandDelay", {"snp"}, Conv::LeadingNumber,
         "SnppInterCommandDelay template renamed to InterCommandDelay in the ",
         "SnppInterCommandDelay Global template setting moved to InterCommandDelay in the "},
        {"tapintercommanddelay", "InterCommandDelay", {"tap"}, Conv::LeadingNumber,
         "TapInterCommandDelay template renamed to InterCommandDelay in the ",
         "TapInterCommandDelay Global template setting moved to InterCommandDelay in the "},
        {"tapipintercommanddelay", "InterCommandDelay", {"tip"}, Conv::LeadingNumber,
         "TapIpInterCommandDelay template renamed to InterCommandDelay in the ",
         "TapIpInterCommandDelay Global template setting moved to InterCommandDelay in the "},
        {"rawtcpprotocol", "TcpProtocol", {"tcp", "gip"}, Conv::Text,
         "RawTcpProtocol template setting renamed to TcpProtocol in the ",
         "RawTcpProtocol Global template setting moved to TcpProtocol in the "},
    };
    return families;
}

QString typeWord(int type) { return mdlDatabase::TemplateTypeName(type); }

void SettingsUpgrade::families()
{
    // Renaming comes before moving for a reason: a carrier whose own GsmInterCommandDelay has just
    // become InterCommandDelay already has the key when carrierUpdate looks, and so keeps its own
    // value instead of the global one.
    for (const Family& f : Families()) {
        const QString key = QLatin1String(f.key);
        // Renames: every other template that names the key, in any case.
        struct Hit {
            qint64 id;
            int type;
            QString name, settings;
        };
        // The matching rows are collected first and the recordset ends with its block, so the
        // updates below do not change the table while it is being read. Type 0 is left out because
        // the global row is handled in memory.
        QList<Hit> hits;
        {
            auto rs = db_.OpenRecordset(QStringLiteral("SELECT \"record_id\", \"type\", \"name\", \"settings\" FROM "
                                                       "\"templates\" WHERE \"type\" <> 0 ORDER BY \"record_id\""));
            for (; !rs->Eof(); rs->MoveNext())
                if (rs->Fields(3).toText().contains(key, Qt::CaseInsensitive))
                    hits << Hit{rs->Fields(0).toText().toLongLong(), rs->Fields(1).toCLng().value_or(0),
                                rs->Fields(2).toText(), rs->Fields(3).toText()};
        }
        for (const Hit& h : hits) {
            QString settings = h.settings;
            // "GsmInterCommandDelay = 50" becomes "InterCommandDelay = 50". None of the new names
            // contains its old one, so a renamed text no longer matches on another run.
            settings.replace(key, QLatin1String(f.newKey), Qt::CaseInsensitive);
            db_.Execute(QStringLiteral("UPDATE \"templates\" SET \"settings\" = ? WHERE \"record_id\" = ?"), -1,
                        {settings, h.id});
            line(QLatin1String(f.renameText) + h.name + QLatin1Char(' ') + typeWord(h.type) + QStringLiteral(" template"));
        }
        // The move: the global template's value into the carriers lacking it.
        for (const auto& [name, value] : globalList_) {
            if (name != key)
                continue;
            // For the delay families only a number outside the range of qint32 fails here; a value
            // that does not begin with a number is moved as 0.
            const auto valueText = lineValue(value, f.conv);
            if (!valueText) {
                line(QLatin1String(f.newKey) + QStringLiteral(" not moved: \"") + value + QStringLiteral("\" is not a number"));
                break;
            }
            for (const QString& carrier : carriersOf(f.codes))
                carrierUpdate(carrier, QLatin1String(f.newKey), *valueText, QLatin1String(f.moveText));
            // The first line with the key decides, and a repeated one further down the global
            // template is ignored.
            break;
        }
    }
}

void SettingsUpgrade::pinInRows()
{
    // The global template, type 0, is not in this list: writeBack saves global_ whole and would
    // overwrite a change made directly to its row. Its subject and body are changed in memory at
    // the end of this method.
    for (int type : {10, 20, 30, 40}) {
        struct Hit {
            qint64 id;
            QString name, subject, body;
        };
        QList<Hit> hits;
        {
            auto rs = db_.OpenRecordset(QStringLiteral("SELECT \"record_id\", \"name\", \"subject\", \"body\" FROM "
                                                       "\"templates\" WHERE \"type\" = ? ORDER BY \"record_id\""),
                                        8, true, true, -1, {type});
            // The macro's own text, letter case aside: no pattern of the
            // engine, whose "%" would match anything.
            for (; !rs->Eof(); rs->MoveNext())
                if (rs->Fields(2).toText().contains(kPin, Qt::CaseInsensitive) ||
                    rs->Fields(3).toText().contains(kPin, Qt::CaseInsensitive))
                    hits << Hit{rs->Fields(0).toText().toLongLong(), rs->Fields(1).toText(), rs->Fields(2).toText(),
                                rs->Fields(3).toText()};
        }
        // Each entry is copied because its texts are changed. The update goes by record_id, so
        // templates that share a name are still written one by one.
        for (Hit h : hits) {
            h.subject.replace(kPin, kRecipientId, Qt::CaseInsensitive);
            h.body.replace(kPin, kRecipientId, Qt::CaseInsensitive);
            db_.Execute(QStringLiteral("UPDATE \"templates\" SET \"subject\" = ?, \"body\" = ? WHERE \"record_id\" = ?"),
                        -1, {h.subject, h.body, h.id});
            line(QStringLiteral("%Pin% macro renamed to %RecipientId% in the ") +
                 (type == 20 ? QStringLiteral("Connector") : QString()) + h.name + QLatin1Char(' ') + typeWord(type) +
                 QStringLiteral(" template"));
        }
    }
    for (QString* text : {&global_.subject, &global_.body})
        if (text->contains(kPin, Qt::CaseInsensitive)) {
            text->replace(kPin, kRecipientId, Qt::CaseInsensitive);
            line(QStringLiteral("%Pin% macro renamed to %RecipientId% in the Global template"));
        }
}

void SettingsUpgrade::writeBack()
{
    // The global template loses the keys its values moved out under; every
    // other line stays as it was.
    QStringList moved;
    for (const Family& f : Families())
        moved << QLatin1String(f.key);
    // The values were copied into globalList_ earlier and the carriers have been served by now, so
    // removing the old keys no longer affects the move.
    global_.settings = withoutKeys(global_.settings, moved);
    save(0, QStringLiteral("global"), global_);
    // The interface rows as phases before left them, with their new keys.
    for (auto [name, rec] : {qMakePair(QStringLiteral("roverid"), &roverid_), qMakePair(QStringLiteral("zovera"), &zovera_)}) {
        // Read again because families and pinInRows may have updated this row in the database
        // since Run loaded it. Saving roverid_ or zovera_ as loaded would undo those renames.
        Row now = read(10, name);
        for (const auto& [key, valueText] : rec->moved)
            now.settings = withLine(now.settings, key, valueText);
        save(10, name, now);
    }
}

// The notification files, rewritten whole once the upgrade is committed.
void SettingsUpgrade::scheduleFiles()
{
    for (const char* f : {"success.mtp", "failure.mtp", "failover.mtp"}) {
        const QString file = OwnFolder::FindNoCase(mdlZLCommon::ProgramFolder() + QLatin1String(f));
        // A notice template is the family's own: one another account could
        // have written is neither believed nor rewritten, and says so.
        QByteArray bytes;
        // Stays empty when the file could not be read without a reason to tell. Such a file is
        // skipped silently, while a refusal goes into both the report and the event log.
        QString refusal;
        if (!OwnFolder::ReadOwnFile(file, OwnFolder::Rule::Family, bytes, &refusal)) {
            if (!refusal.isEmpty()) {
                line(refusal);
                mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk"),
                                            QStringLiteral("general"), refusal);
            }
            continue;
        }
        // Stateless makes a character cut off at the end of the bytes count as an error instead of
        // being held for a next call, so hasError is reliable after this one decode.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(bytes);
        const bool wasUtf8 = !utf8.hasError();
        // Bytes that are not valid UTF-8 are read as code page 1252, and the file is written back
        // in the encoding it was read in. Plain ASCII passes as UTF-8, with the same bytes either
        // way.
        if (!wasUtf8)
            text = Cp1252::decodeOutside(bytes);
        // Files without the macro leave here, so they are neither rewritten nor given the extra
        // line break below.
        if (!text.contains(kPin, Qt::CaseInsensitive))
            continue;
        text.replace(kPin, kRecipientId, Qt::CaseInsensitive);
        text += kCrLf;
        QByteArray out;
        if (wasUtf8) {
            out = text.toUtf8();
        } else {
            for (QChar c : text)
                out += char(Cp1252::codeOf(c));
        }
        line(QStringLiteral("%Pin% macro in ") + QLatin1String(f) + QStringLiteral(" renamed to %RecipientId%"));
        // The finished bytes travel with the action, so the commit is followed by a plain write
        // with no decoding left to do.
        AfterCommitActions() << [file, out] { WriteWhole(file, out, OwnFolder::Rule::Family); };
    }
}

void SettingsUpgrade::scheduleReport()
{
    // The text is put together now, not when the action runs, so a line added to report_ after
    // this point would not appear. That is why this step comes last in Run.
    QStringList lines = report_;
    lines << UpgradeFailures();
    const QString file = ctx().DB_Dir + QStringLiteral("SettingsUpgradeReport.txt");
    QString text;
    // With no lines the text stays empty, and the queued action then only removes the report of an
    // earlier run.
    if (!lines.isEmpty()) {
        text = QStringLiteral("Upgrade Settings Change Report (v9.0 to v10.2)") + kCrLf + kCrLf;
        for (const QString& l : lines)
            text += l + kCrLf;
        text += kCrLf + kCrLf + QStringLiteral("(this log file can be reopened later from here: ") + ctx().DB_Dir +
                QStringLiteral("SettingsUpgradeReport.txt)") + kCrLf + kCrLf;
    }
    AfterCommitActions() << [file, text] {
        // A report of an earlier run never stands beside this one: a folder
        // or anything else in its place fails here, as the write would.
        // Nothing there to remove (no such file, or a path that cannot hold
        // one) is no failure.
        const OwnFolder folder = folderOf(file, OwnFolder::Rule::Owned);
        // A missing folder passes this test, as there is no old report in it. If there is a text
        // to write, WriteWhole then raises the error for that folder.
        if (folder.IsOpen() && !folder.Remove(QStringLiteral("SettingsUpgradeReport.txt")))
            throw ZlError::fromErrno(errno, file);
        if (!text.isEmpty())
            WriteWhole(file, text.toUtf8(), OwnFolder::Rule::Owned);
    };
}

void SettingsUpgrade::Run()
{
    // The run switches: each new value before the old ones go.
    AfterCommitActions() << [] {
        using namespace mdlZLRegistry;
        // All sixteen values are copied before the first deletion, so a stop part way through the
        // copying leaves every old value in place and the action can start over.
        for (int n = 1; n <= 16; ++n) {
            const QString old = QueryValueLM(ServicesKey, QStringLiteral("Dialer%1_Run").arg(n));
            SetSetting(QStringLiteral("connector_reg_run_%1").arg(n), VbValue(old));
        }
        for (int n = 1; n <= 16; ++n)
            DeleteValue(HKEY_LOCAL_MACHINE, ServicesKey, QStringLiteral("Dialer%1_Run").arg(n));
        for (int n = 1; n <= 16; ++n)
            DeleteValue(HKEY_LOCAL_MACHINE, ProductKey, QStringLiteral("ZLDial%1").arg(n));
    };
    // These rows must be loaded before registrySwitches, which tests them for keys already set and
    // would otherwise find none.
    global_ = read(0, QStringLiteral("global"));
    roverid_ = read(10, QStringLiteral("roverid"));
    zovera_ = read(10, QStringLiteral("zovera"));
    registrySwitches();
    registryIntoCarriers();
    readGlobalList();
    families();
    pinInRows();
    writeBack();
    scheduleFiles();
    scheduleReport();
}

}  // namespace

bool UpdateSettings90to100(DBObject& db)
{
    // Run leaves its queued actions behind when this temporary object ends, so the upgrade is
    // complete only once they have run after the commit.
    SettingsUpgrade(db).Run();
    // There is no false result: values that could not be moved are told in the report, and errors
    // leave as exceptions.
    return true;
}

}  // namespace mdlZLAdmin

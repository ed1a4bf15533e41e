#include "shared/webpages/WebPages.h"

#include "shared/files/WebFolders.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/TemplateSettings.h"
#include "shared/db/mdlDatabase.h"
#include "shared/db/mdlDatabaseTemplates.h"
#include "shared/files/HomeFolders.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/text/Cp1252.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include <unistd.h>

namespace WebPages {

namespace {

QString CgiFolder(DBObject& db, const char* procedure)
{
    return Guarded(procedure, [&] {
        auto rs = db.OpenRecordset(QStringLiteral("SELECT \"zoveracgi_path\" FROM \"settings\""));
        return rs->Eof() ? QString() : rs->Fields(0).toText();
    });
}

// A key's line: in the list's code page when that form reads back as the
// key, the way the web-form programs read a line (UTF-8 when it is valid
// UTF-8, else Windows-1252); any other key ("łukasz": the code page lacks
// its first letter and would write "?ukasz", another key) as UTF-8, which
// reads back as typed.
QByteArray ListLine(const QString& key)
{
    const QByteArray ansi = Cp1252::fromUnicode(key);
    return (Cp1252::decodeOutside(ansi) == key ? ansi : key.toUtf8()) + "\r\n";
}

QByteArray UserListBytes(DBObject& db, const char* procedure)
{
    return Guarded(procedure, [&] {
        QByteArray bytes;
        auto rs = db.OpenRecordset(QStringLiteral("SELECT \"user\" FROM \"users\" WHERE \"web_service\" =") +
                                   mdlDatabase::SqlTrue());
        QCoreApplication::processEvents();
        for (; !rs->Eof(); rs->MoveNext())
            bytes += ListLine(rs->Fields(0).toText());
        return bytes;
    });
}

}  // namespace

void UpdateCgiUserList(DBObject& db, const char* procedure)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    const QString stored = CgiFolder(db, procedure);
    if (stored.isEmpty() || !mdlZLCommon::isdir(stored))
        return;
    // The setting may lack its separator; joined as it stands the two files
    // would land beside the folder under names of their own.
    const QString folder = mdlZLCommon::AddBackslash(stored);
    const QByteArray bytes = UserListBytes(db, procedure);
    // Written beside the list under a name of its own and renamed over it:
    // formdock.usr is either the old list or the whole new one, and no
    // working copy stays in a folder the web server's account writes.
    Guarded(procedure, [&] { WebFolders::WriteWhole(folder + QLatin1String(UserListFile), bytes); });
    QCoreApplication::processEvents();
    // The working copy earlier rebuilds kept: only its name goes (a link
    // standing there, never the file it points at).
    WebFolders::Remove(QFile::encodeName(folder + QLatin1String(UserListWorkFile)));
}

bool IsPlainName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() == 0)
            return false;
    return true;
}

// ---- Pages ----------------------------------------------------------------------

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString EscapeHtml(QString text)
{
    text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    text.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return text;
}

bool RegularFile(const QString& path) { return mdlZLCommon::isfile(path) && !mdlZLCommon::IsSymLink(path); }

// The settings row's web pages folder and CGI URL, read once per rebuild.
struct WebSettings {
    QString path;
    QString action;
};

WebSettings ReadWebSettings(DBObject& db, const char* procedure)
{
    return Guarded(procedure, [&] {
        WebSettings ws;
        auto rs = db.OpenRecordset(QStringLiteral("SELECT \"zovera_path\", \"zoveracgi_url\" FROM \"settings\""));
        if (!rs->Eof()) {
            ws.path = rs->Fields(0).toText();
            ws.action = rs->Fields(1).toText();
        }
        QCoreApplication::processEvents();
        return ws;
    });
}

// The columns a generated group page reads, in the order both queries list
// them after their first ones.
const char* const kPageColumns =
    "\"template\", \"glfullnames\", \"text1\", \"text2\", \"text3\", \"text4\", \"text5\", \"text6\", \"text7\", "
    "\"text8\", \"text9\", \"text10\", \"image1\", \"image2\", \"image3\", \"image4\", \"image5\"";

struct GroupPageRow {
    QString key;
    bool webService = true;
    QString templateName;
    bool fullNames = false;
    PageFields fields;
};

// Fills the row from column first on (template, glfullnames, texts, images).
void ReadPageColumns(const RecordSet& rs, int first, GroupPageRow& row)
{
    row.templateName = rs.Fields(first).toText();
    row.fullNames = rs.Fields(first + 1).toCBool().value_or(false);
    for (int i = 0; i < 10; ++i)
        row.fields.texts[i] = rs.Fields(first + 2 + i).toText();
    for (int i = 0; i < 5; ++i)
        row.fields.images[i] = rs.Fields(first + 12 + i).toText();
}

QString ListGroupCondition()
{
    return QStringLiteral("(\"group\" = ") + mdlDatabase::SqlTrue() + QStringLiteral(") AND (\"group_list\" = ") +
           mdlDatabase::SqlTrue() + QStringLiteral(") AND (\"custom\" = ") + mdlDatabase::SqlFalse() +
           QStringLiteral(")");
}

// Expands and writes one generated group page; a template that is missing or
// cannot be read leaves the old page.
void BuildGroupPage(DBObject& db, const GroupPageRow& row, const WebSettings& ws, bool labelAfter,
                    const char* procedure)
{
    const QString file = TemplateFile(ws.path, row.templateName);
    if (file.isEmpty() || !mdlZLCommon::isfile(file)) {
        if (!row.templateName.isEmpty() && file.isEmpty())
            qWarning("Group page of %s skipped: template name %s is no plain file name", qPrintable(row.key),
                     qPrintable(row.templateName));
        return;
    }
    const PageTemplate tpl = ReadTemplate(file);
    if (!tpl.ok) {
        qWarning("Group page of %s skipped: template %s cannot be read", qPrintable(row.key), qPrintable(file));
        return;
    }
    PageFields fields = row.fields;
    fields.key = row.key;
    fields.action = ws.action;
    fields.list = MemberEntries(db, row.key, row.fullNames, labelAfter, procedure);
    QString refusal;
    if (!WritePage(ws.path, row.key, ExpandFields(tpl.text, fields), &refusal)) {
        if (!refusal.isEmpty())
            qWarning("Group page of %s skipped: %s", qPrintable(row.key), qPrintable(refusal));
        else if (PageFolder(ws.path, row.key).isEmpty() && !ws.path.isEmpty())
            qWarning("Group page of %s skipped: the key is no plain folder name", qPrintable(row.key));
    }
    QCoreApplication::processEvents();
}

}  // namespace

void ClearPageFolder(const QString& zoveraPath, const QString& key)
{
    const QString folder = PageFolder(zoveraPath, key);
    if (folder.isEmpty() || !mdlZLCommon::isdir(folder) || mdlZLCommon::IsSymLink(folder))
        return;
    const QStringList names =
        WebFolders::EntryNames(folder, {}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString file = folder + QLatin1Char('/') + name;
        if (RegularFile(file))
            WebFolders::Remove(QFile::encodeName(file));
    }
    WebFolders::RemoveFolder(folder);
}

QString PageFolder(const QString& zoveraPath, const QString& key)
{
    if (zoveraPath.isEmpty() || !IsPlainName(key) || key.compare(QLatin1String("templates"), Qt::CaseInsensitive) == 0 ||
        key.compare(QLatin1String("images"), Qt::CaseInsensitive) == 0)
        return QString();
    return mdlZLCommon::AddBackslash(zoveraPath) + key;
}

QString TemplateFile(const QString& zoveraPath, const QString& name)
{
    if (zoveraPath.isEmpty() || !IsPlainName(name))
        return QString();
    return mdlZLCommon::AddBackslash(zoveraPath) + QStringLiteral("templates/") + name;
}

PageTemplate ReadTemplate(const QString& path)
{
    PageTemplate result;
    QByteArray bytes;
    if (!WebFolders::ReadPage(path, bytes))
        return result;
    result.text = Cp1252::decodeOutside(bytes);
    result.ok = true;
    return result;
}

namespace {

const QString kMarkerEdge = QStringLiteral("~~~");

// The markers a page knows. A name matches only with its closing "~~~"
// right after it, so "text1" never takes the start of "~~~text10~~~".
enum class Marker { None, User, Action, Text, Image, List };

struct MarkerHit {
    Marker marker = Marker::None;
    int number = 0;        // text1..text10, image1..image5 (1-based)
    qsizetype length = 0;  // of the whole marker, both edges included
};

// The marker that begins at at (its opening "~~~" already found there).
MarkerHit MarkerAt(QStringView text, qsizetype at)
{
    static const struct {
        const char* name;
        Marker marker;
        int number;
    } names[] = {{"user", Marker::User, 0},    {"action", Marker::Action, 0}, {"list", Marker::List, 0},
                 {"text10", Marker::Text, 10}, {"text1", Marker::Text, 1},    {"text2", Marker::Text, 2},
                 {"text3", Marker::Text, 3},   {"text4", Marker::Text, 4},    {"text5", Marker::Text, 5},
                 {"text6", Marker::Text, 6},   {"text7", Marker::Text, 7},    {"text8", Marker::Text, 8},
                 {"text9", Marker::Text, 9},   {"image1", Marker::Image, 1},  {"image2", Marker::Image, 2},
                 {"image3", Marker::Image, 3}, {"image4", Marker::Image, 4},  {"image5", Marker::Image, 5}};
    const QStringView rest = text.mid(at + kMarkerEdge.size());
    for (const auto& n : names) {
        const QLatin1String name(n.name);
        if (rest.size() >= name.size() + kMarkerEdge.size() &&
            rest.first(name.size()).compare(name, Qt::CaseInsensitive) == 0 &&
            rest.mid(name.size(), kMarkerEdge.size()) == kMarkerEdge)
            return {n.marker, n.number, kMarkerEdge.size() * 2 + name.size()};
    }
    return {};
}

// The page as it is expanded, cut once it passes the bound: a page that
// large is refused anyway, and growing it further only costs memory that a
// crafted row could make unbounded.
class BoundedPage {
public:
    explicit BoundedPage(qsizetype hint) { text_.reserve(std::min(hint, MaxPageBytes)); }
    void put(QStringView part)
    {
        if (!full())
            text_ += part.first(std::min(part.size(), MaxPageBytes + 1 - text_.size()));
    }
    void chop(qsizetype n) { text_.chop(n); }
    bool full() const { return text_.size() > MaxPageBytes; }
    QString take() { return std::move(text_); }

private:
    QString text_;
};

// Puts a group's member list where its marker stood; false when the marker
// stays as typed (no entries, and no line break right before it).
bool PutList(BoundedPage& page, const QStringList& entries, bool afterLineBreak)
{
    if (entries.isEmpty()) {
        if (!afterLineBreak)
            return false;
        page.chop(kCrLf.size());
        page.put(u" ");
        return true;
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i)
            page.put(kCrLf);
        page.put(entries[i]);
    }
    page.put(u" ");
    return true;
}

// ---- The page's declaration of its code page ----

const QString kMetaUtf8 = QStringLiteral("<meta charset=\"utf-8\">");
const QString kUtf8Value = QStringLiteral("\"UTF-8\"");

// The markup below is read as a browser's tokenizer reads it, so that an
// edit lands only on a tag the browser takes for one: a "<form>" written
// inside an attribute's value, a script, a title or a comment is text to
// the browser and stays text here.

// The blanks that end a tag's name, an attribute or an unquoted value
// (a CR counts, as the browser turns it into a line feed first).
bool IsMarkupBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool IsAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// What a tag's name tells: the tags the declaration touches, and the
// elements whose content is text up to their own end tag (the declaration
// must not look inside a script or a title). Script text has rules of its
// own; plaintext never ends. <noscript> is markup: a browser that runs no
// script reads it so, and to one that does its content does not count.
enum class Tag { Other, Meta, Head, Html, Form, Script, RawText, PlainText };

// The name of the tag that opens at at ("<" and a letter): up to a blank,
// "/" or ">".
QStringView TagName(QStringView text, qsizetype at)
{
    qsizetype end = at + 1;
    while (end < text.size() && !IsMarkupBlank(text[end]) && text[end] != u'/' && text[end] != u'>')
        ++end;
    return text.mid(at + 1, end - at - 1);
}

Tag TagAt(QStringView text, qsizetype at)
{
    static const struct {
        QLatin1String name;
        Tag tag;
    } known[] = {{QLatin1String("meta"), Tag::Meta},         {QLatin1String("head"), Tag::Head},
                 {QLatin1String("html"), Tag::Html},         {QLatin1String("form"), Tag::Form},
                 {QLatin1String("script"), Tag::Script},     {QLatin1String("style"), Tag::RawText},
                 {QLatin1String("textarea"), Tag::RawText},  {QLatin1String("title"), Tag::RawText},
                 {QLatin1String("xmp"), Tag::RawText},       {QLatin1String("iframe"), Tag::RawText},
                 {QLatin1String("noembed"), Tag::RawText},   {QLatin1String("noframes"), Tag::RawText},
                 {QLatin1String("plaintext"), Tag::PlainText}};
    const QStringView name = TagName(text, at);
    for (const auto& k : known)
        if (name.compare(k.name, Qt::CaseInsensitive) == 0)
            return k.tag;
    return Tag::Other;
}

// One attribute of a tag as a browser reads it: a name, then "=" and a
// value, quoted or up to a blank. Positions are within the tag.
struct Attribute {
    QStringView name;
    qsizetype nameEnd = 0;
    qsizetype valueStart = -1;  // -1: no "="; else from its quote, if any
    qsizetype valueEnd = -1;    // past its closing quote, if any
};

// Reads the tag that opens at the start of tag ("<name" or "</name") to
// its closing ">", as the browser does: a quote opens a value only where a
// value begins (after "=" and blanks), and a ">" inside a quoted value
// ends nothing. The index of that ">", or -1 when the text ends first (the
// browser then drops the tag). The attributes go to attributes when asked.
qsizetype ReadTag(QStringView tag, QList<Attribute>* attributes)
{
    enum class State { BeforeName, Name, AfterName, BeforeValue, Quoted, Unquoted, AfterQuoted };
    State state = State::BeforeName;
    Attribute current;
    bool open = false;
    QChar quote;
    const auto finish = [&] {
        if (open && attributes)
            attributes->append(current);
        open = false;
    };
    const auto begin = [&](qsizetype i) {
        current = Attribute();
        current.name = tag.mid(i, 0);
        current.nameEnd = i;
        open = true;
        state = State::Name;
    };
    qsizetype i = tag.startsWith(u"</") ? 1 : 0;
    i += TagName(tag, i).size() + 1;
    for (; i < tag.size(); ++i) {
        const QChar c = tag[i];
        switch (state) {
        case State::BeforeName:
            if (c == u'>')
                return i;
            if (!IsMarkupBlank(c) && c != u'/')
                begin(i);  // a "=" here is the first letter of a name
            break;
        case State::Name:
            if (IsMarkupBlank(c) || c == u'/' || c == u'>' || c == u'=') {
                current.name = tag.mid(current.nameEnd, i - current.nameEnd);
                current.nameEnd = i;
                if (c == u'=') {
                    state = State::BeforeValue;
                } else if (IsMarkupBlank(c)) {
                    state = State::AfterName;
                } else {
                    finish();
                    if (c == u'>')
                        return i;
                    state = State::BeforeName;
                }
            }
            break;
        case State::AfterName:
            if (IsMarkupBlank(c))
                break;
            if (c == u'=') {
                state = State::BeforeValue;
                break;
            }
            finish();
            if (c == u'>')
                return i;
            if (c == u'/')
                state = State::BeforeName;
            else
                begin(i);
            break;
        case State::BeforeValue:
            if (IsMarkupBlank(c))
                break;
            current.valueStart = i;
            if (c == u'>') {
                current.valueEnd = i;  // "name=" and the end: an empty value
                finish();
                return i;
            }
            if (c == u'"' || c == u'\'') {
                quote = c;
                state = State::Quoted;
            } else {
                state = State::Unquoted;
            }
            break;
        case State::Quoted:
            if (c == quote) {
                current.valueEnd = i + 1;
                finish();
                state = State::AfterQuoted;
            }
            break;
        case State::Unquoted:
            if (IsMarkupBlank(c) || c == u'>') {
                current.valueEnd = i;
                finish();
                if (c == u'>')
                    return i;
                state = State::BeforeName;
            }
            break;
        case State::AfterQuoted:
            if (c == u'>')
                return i;
            state = State::BeforeName;
            if (!IsMarkupBlank(c) && c != u'/')
                begin(i);  // no blank between two attributes
            break;
        }
    }
    return -1;
}

QList<Attribute> Attributes(QStringView tag)
{
    QList<Attribute> out;
    ReadTag(tag, &out);
    return out;
}

// Whether an end tag of name opens at at: "</", the name in any case, and
// a blank, "/" or ">" after it.
bool EndTagAt(QStringView text, qsizetype at, QLatin1String name)
{
    const qsizetype after = at + 2 + name.size();
    return after < text.size() && text.mid(at, 2) == u"</" &&
           text.mid(at + 2, name.size()).compare(name, Qt::CaseInsensitive) == 0 &&
           (IsMarkupBlank(text[after]) || text[after] == u'/' || text[after] == u'>');
}

bool ScriptTagAt(QStringView text, qsizetype at)
{
    const qsizetype after = at + 7;
    return after < text.size() && text.mid(at + 1, 6).compare(QLatin1String("script"), Qt::CaseInsensitive) == 0 &&
           (IsMarkupBlank(text[after]) || text[after] == u'/' || text[after] == u'>');
}

// Where the end tag of a script whose text begins at from opens; -1 when
// the text ends first. In a script, "<!--" opens an escaped part that
// "-->" closes, and inside it a "<script" opens a part that only its own
// "</script" closes: a "</script>" there ends nothing (the browser's rule,
// which keeps document.write("<script>...</script>") inside its script).
qsizetype ScriptEnd(QStringView text, qsizetype from)
{
    enum class State { Data, Escaped, DoubleEscaped };
    State state = State::Data;
    int dashes = 0;  // the run of "-" just read, counted up to two
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text[i];
        if (state == State::Data) {
            if (c != u'<')
                continue;
            if (EndTagAt(text, i, QLatin1String("script")))
                return i;
            if (text.mid(i, 4) == u"<!--") {
                state = State::Escaped;
                dashes = 2;
                i += 3;
            }
            continue;
        }
        if (c == u'-') {
            dashes = qMin(dashes + 1, 2);
            continue;
        }
        if (c == u'>' && dashes == 2) {
            state = State::Data;
            dashes = 0;
            continue;
        }
        dashes = 0;
        if (c != u'<')
            continue;
        if (state == State::Escaped) {
            if (EndTagAt(text, i, QLatin1String("script")))
                return i;
            if (ScriptTagAt(text, i)) {
                state = State::DoubleEscaped;
                i += 6;
            }
        } else if (EndTagAt(text, i, QLatin1String("script"))) {
            state = State::Escaped;
            i += 7;
        }
    }
    return -1;
}

// Where the end tag that closes the element of kind opened by the tag at
// at opens, its text beginning at from; -1 when it never comes.
qsizetype RawTextEnd(QStringView text, qsizetype at, Tag kind, qsizetype from)
{
    if (kind == Tag::Script)
        return ScriptEnd(text, from);
    if (kind == Tag::PlainText)
        return -1;
    const QByteArray name = TagName(text, at).toString().toLatin1();
    for (qsizetype i = text.indexOf(u"</", from); i >= 0; i = text.indexOf(u"</", i + 2))
        if (EndTagAt(text, i, QLatin1String(name)))
            return i;
    return -1;
}

// Past the comment that opens at at ("<!--"): "-->" or "--!>" ends it,
// and "<!-->" and "<!--->" are whole (empty) comments; -1 when the text
// ends first, which leaves the rest of the page inside the comment.
qsizetype CommentEnd(QStringView text, qsizetype at)
{
    const qsizetype body = at + 4;
    if (text.mid(body, 1) == u">")
        return body + 1;
    if (text.mid(body, 2) == u"->")
        return body + 2;
    for (qsizetype i = text.indexOf(u"--", body); i >= 0; i = text.indexOf(u"--", i + 1)) {
        if (text.mid(i + 2, 1) == u">")
            return i + 3;
        if (text.mid(i + 2, 2) == u"!>")
            return i + 4;
    }
    return -1;
}

QStringView ValueOf(QStringView tag, const Attribute& a)
{
    return a.valueStart < 0 ? QStringView() : tag.mid(a.valueStart, a.valueEnd - a.valueStart);
}

// A <meta> that names the page's code page: charset="...", or the
// http-equiv form whose content carries "charset=".
bool DeclaresCharset(QStringView tag)
{
    const QList<Attribute> attributes = Attributes(tag);
    bool httpEquiv = false, contentCharset = false;
    for (const Attribute& a : attributes) {
        if (a.name.compare(QLatin1String("charset"), Qt::CaseInsensitive) == 0)
            return true;
        if (a.name.compare(QLatin1String("http-equiv"), Qt::CaseInsensitive) == 0)
            httpEquiv = ValueOf(tag, a).contains(QLatin1String("content-type"), Qt::CaseInsensitive);
        if (a.name.compare(QLatin1String("content"), Qt::CaseInsensitive) == 0)
            contentCharset = ValueOf(tag, a).contains(QLatin1String("charset"), Qt::CaseInsensitive);
    }
    return httpEquiv && contentCharset;
}

// A <form> tag that posts in UTF-8: the value of its accept-charset
// replaced, or the attribute added right after the tag's name.
QString FormTagInUtf8(QStringView tag)
{
    for (const Attribute& a : Attributes(tag)) {
        if (a.name.compare(QLatin1String("accept-charset"), Qt::CaseInsensitive) != 0)
            continue;
        if (a.valueStart < 0)
            return tag.first(a.nameEnd).toString() + QLatin1Char('=') + kUtf8Value + tag.mid(a.nameEnd).toString();
        return tag.first(a.valueStart).toString() + kUtf8Value + tag.mid(a.valueEnd).toString();
    }
    return tag.first(5).toString() + QStringLiteral(" accept-charset=") + kUtf8Value + tag.mid(5).toString();
}

QByteArray PageBytes(const QString& text) { return (DeclaredPage(text) + kCrLf).toUtf8(); }

}  // namespace

QString DeclaredPage(const QString& text)
{
    const QStringView page(text);
    QString out;
    out.reserve(text.size() + kMetaUtf8.size() + 32);
    qsizetype copied = 0;
    bool declared = false;
    qsizetype afterHead = -1, afterHtml = -1;  // in out
    // One pass from the start: each piece of markup is passed over whole
    // once (a tag, a comment, a declaration, the text of a script), so the
    // work grows with the page. A piece the text ends inside takes the rest
    // of the page, as in the browser.
    qsizetype at = 0;
    while ((at = text.indexOf(QLatin1Char('<'), at)) >= 0) {
        const QStringView rest = page.mid(at);
        if (rest.startsWith(u"<!--")) {
            at = CommentEnd(page, at);
            if (at < 0)
                break;
            continue;
        }
        const bool endTag = rest.startsWith(u"</");
        const qsizetype nameAt = at + (endTag ? 2 : 1);
        if (rest.startsWith(u"</>")) {
            at += 3;  // nothing at all to the browser
            continue;
        }
        if (rest.startsWith(u"<!") || rest.startsWith(u"<?") || (endTag && nameAt < text.size() && !IsAsciiLetter(text[nameAt]))) {
            // A declaration (<!DOCTYPE html>), a processing instruction or
            // a "</" without a name: up to the first ">".
            at = text.indexOf(QLatin1Char('>'), at + 2);
            if (at < 0)
                break;
            ++at;
            continue;
        }
        if (nameAt >= text.size() || !IsAsciiLetter(text[nameAt])) {
            ++at;  // "a < b": text
            continue;
        }
        const qsizetype end = ReadTag(page.mid(at), nullptr);
        if (end < 0)
            break;
        const QStringView tag = page.mid(at, end + 1);
        const Tag kind = endTag ? Tag::Other : TagAt(page, at);
        if (kind == Tag::Meta && DeclaresCharset(tag)) {
            out += page.mid(copied, at - copied);
            out += kMetaUtf8;
            declared = true;
            copied = at + end + 1;
        } else if (kind == Tag::Form) {
            out += page.mid(copied, at - copied);
            out += FormTagInUtf8(tag);
            copied = at + end + 1;
        } else if ((kind == Tag::Head && afterHead < 0) || (kind == Tag::Html && afterHtml < 0)) {
            out += page.mid(copied, at + end + 1 - copied);
            copied = at + end + 1;
            (kind == Tag::Head ? afterHead : afterHtml) = out.size();
        }
        const qsizetype next = at + end + 1;
        if (kind == Tag::Script || kind == Tag::RawText || kind == Tag::PlainText) {
            // The element's text is no markup: its own end tag is next.
            at = RawTextEnd(page, at, kind, next);
            if (at < 0)
                break;
        } else {
            at = next;
        }
    }
    out += page.mid(copied);
    if (!declared && (afterHead >= 0 || afterHtml >= 0))
        out.insert(afterHead >= 0 ? afterHead : afterHtml, kMetaUtf8);
    return out;
}

QString ExpandFields(const QString& text, const PageFields& fields)
{
    // The key stands in attribute values (the form's hidden recipient) and in
    // text: raw, a quote in it would end the value early and post the form
    // to another key. The texts are the operator's own markup.
    const QString key = EscapeHtml(fields.key);
    const QStringView tpl(text);
    BoundedPage page(text.size());
    qsizetype copied = 0;
    for (qsizetype at = text.indexOf(kMarkerEdge); at >= 0 && !page.full(); at = text.indexOf(kMarkerEdge, at)) {
        const MarkerHit hit = MarkerAt(tpl, at);
        if (hit.marker == Marker::None || (hit.marker == Marker::List && !fields.list)) {
            ++at;
            continue;
        }
        page.put(tpl.mid(copied, at - copied));
        copied = at;
        bool replaced = true;
        switch (hit.marker) {
        case Marker::User: page.put(key); break;
        case Marker::Action: page.put(fields.action); break;
        case Marker::Text: page.put(fields.texts[hit.number - 1]); break;
        case Marker::Image:
            page.put(u"../images/");
            page.put(fields.images[hit.number - 1]);
            break;
        case Marker::List: replaced = PutList(page, *fields.list, tpl.first(at).endsWith(kCrLf)); break;
        case Marker::None: break;
        }
        // A marker left as typed is copied with the text after it.
        at += replaced ? hit.length : 1;
        if (replaced)
            copied = at;
    }
    page.put(tpl.mid(copied));
    return page.take();
}

bool PageTooLarge(const QString& text)
{
    // Every character takes at least one byte, and the declaration only
    // adds: a text longer than the bound need not be encoded to be refused.
    return text.size() + kCrLf.size() > MaxPageBytes || PageBytes(text).size() > MaxPageBytes;
}

QStringList MemberEntries(DBObject& db, const QString& group, bool fullNames, bool labelAfter,
                          const char* procedure)
{
    struct Member {
        QString key;
        QString label;
    };
    QList<Member> members;
    members.reserve(100);
    Guarded(procedure, [&] {
        members.clear();
        auto rs = db.OpenRecordset(
            QStringLiteral("SELECT \"users\".\"user\", \"users\".\"full_name\", \"users\".\"group\" FROM \"groups\" "
                           "INNER JOIN \"users\" ON \"users\".\"user\" = \"groups\".\"user\" "
                           "WHERE \"groups\".\"group\" = ?"),
            8, true, true, -1, {group});
        for (; !rs->Eof(); rs->MoveNext()) {
            const QString key = rs->Fields(0).toText();
            QString label = key;
            if (fullNames) {
                const QString name = rs->Fields(1).toText();
                const bool isGroup = rs->Fields(2).toCBool().value_or(false);
                label = !isGroup ? name : labelAfter ? name + QStringLiteral("(G)") : QStringLiteral("(G)") + name;
            }
            members.append({key, label});
        }
    });
    QCoreApplication::processEvents();
    // The order is that of the entries as the format writes them (character
    // codes, no locale): the raw entries are compared, the escaped ones
    // written, so escaping never reorders the list.
    auto raw = [](const Member& m) { return QStringLiteral("<OPTION VALUE=\"") + m.key + QStringLiteral("\">") + m.label; };
    std::stable_sort(members.begin(), members.end(), [&](const Member& a, const Member& b) {
        return QString::compare(raw(a), raw(b), Qt::CaseSensitive) < 0;
    });
    QStringList entries;
    entries.reserve(members.size());
    for (const Member& m : members)
        entries << QStringLiteral("<OPTION VALUE=\"") + EscapeHtml(m.key) + QStringLiteral("\">") + EscapeHtml(m.label);
    return entries;
}

bool GroupLabelAfter(DBObject& db, const char* procedure)
{
    return Guarded(procedure, [&] {
        TemplateSettings result, web, global;
        mdlDatabase::DefaultTemplateSettings(result);
        mdlDatabase::DefaultTemplateSettings(web);
        mdlDatabase::DefaultTemplateSettings(global);
        mdlDatabase::LoadInterfaceAndGlobalTemplates(4, db, web, global);
        mdlDatabase::MergeTemplateSettings(result, web);
        mdlDatabase::MergeTemplateSettings(result, global);
        QCoreApplication::processEvents();
        return result.GroupLabelAfter.Value;
    });
}

bool WritePage(const QString& zoveraPath, const QString& key, const QString& text, QString* refusal)
{
    if (refusal)
        refusal->clear();
    const QString folder = PageFolder(zoveraPath, key);
    if (folder.isEmpty())
        return false;
    if (mdlZLCommon::IsSymLink(folder)) {
        if (refusal)
            *refusal = QStringLiteral("Folder is a link - not used: %1/ (fix: remove the link %1)")
                           .arg(folder);
        return false;
    }
    if (PageTooLarge(text)) {
        qWarning("Page of %s not written: larger than %lld bytes", qPrintable(key), qlonglong(MaxPageBytes));
        return false;
    }
    if (const OwnFolder opened(folder, OwnFolder::Rule::Trusted, FolderMaker::kServedMode); !opened.IsOpen()) {
        if (refusal && opened.Refused())
            *refusal = HomeFolders::Refusal(opened);
        return false;
    }
    const QByteArray bytes = PageBytes(text);
    const QString target = folder + QStringLiteral("/default.htm");
    try {
        // A web server reading default.htm sees the old page or the whole new
        // one, never a page half written.
        WebFolders::WriteThenRename(folder + QStringLiteral("/.default.htm.tmp"), target, bytes);
    } catch (const ZlError&) {
        return false;
    }
    return WebFolders::Copy(target, folder + QStringLiteral("/index.htm"), true);
}

void UpdateGroupList(DBObject& db, const QString& group, const char* procedure)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    const bool labelAfter = GroupLabelAfter(db, procedure);
    GroupPageRow row;
    const bool found = Guarded(procedure, [&] {
        auto rs = db.OpenRecordset(QStringLiteral("SELECT ") + QLatin1String(kPageColumns) +
                                       QStringLiteral(" FROM \"users\" WHERE (\"user\" = ?) AND ") +
                                       ListGroupCondition() + QStringLiteral(" LIMIT 1"),
                                   8, true, true, -1, {group});
        if (rs->Eof())
            return false;
        ReadPageColumns(*rs, 0, row);
        return true;
    });
    QCoreApplication::processEvents();
    if (!found)
        return;
    row.key = group;
    BuildGroupPage(db, row, ReadWebSettings(db, procedure), labelAfter, procedure);
}

void UpdateAllGroupLists(DBObject& db, const char* procedure)
{
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
    const bool labelAfter = GroupLabelAfter(db, procedure);
    QList<GroupPageRow> rows;
    Guarded(procedure, [&] {
        rows.clear();
        auto rs = db.OpenRecordset(QStringLiteral("SELECT \"user\", \"web_service\", ") +
                                   QLatin1String(kPageColumns) + QStringLiteral(" FROM \"users\" WHERE ") +
                                   ListGroupCondition());
        for (; !rs->Eof(); rs->MoveNext()) {
            GroupPageRow row;
            row.key = rs->Fields(0).toText();
            row.webService = rs->Fields(1).toCBool().value_or(false);
            ReadPageColumns(*rs, 2, row);
            rows.append(row);
        }
    });
    QCoreApplication::processEvents();
    if (rows.isEmpty())
        return;
    const WebSettings ws = ReadWebSettings(db, procedure);
    for (const GroupPageRow& row : rows) {
        if (!row.webService)
            ClearPageFolder(ws.path, row.key);
        else
            BuildGroupPage(db, row, ws, labelAfter, procedure);
    }
}

}  // namespace WebPages

#include "servers/cgi/formdock-old/FormDockOld.h"

#include "servers/cgi/zlcgi/CgiComp.h"
#include "servers/cgi/zlcgi/CgiText.h"
#include "servers/cgi/zlcgi/ReserveFileName.h"
#include "servers/cgi/zlcgi/UniqueCounter.h"
#include "shared/files/WebFolders.h"
#include "shared/files/WriteAll.h"
#include "shared/text/ZlText.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace FormDockOld {

namespace {

constexpr int kCreateFailed = 1001;
constexpr int kWriteFailed = 1006;
constexpr int kMaxEnvironment = 250;
constexpr qsizetype kMaxItem = 10236;
constexpr qsizetype kMaxWord = 63;

const QByteArray kErrorHead =
    "<HTML><TITLE>ERROR - MESSAGE NOT SENT</TITLE><BODY><BR><CENTER><H1>ERROR!!!</H1><BR><BR><H2>";
const char kBanner[] = "###########################################";

struct InternalError {
    int number;
};

// What the environment and the form gave. The server's values come only
// from the environment and the fields only from the form: a form item must
// not move DOCUMENT_ROOT, nor an environment variable add recipients.
struct Request {
    QByteArray user, frm, msg, nopage, subject, aux[3];
    QByteArray validate[5] = {"VALIDATE_USER=TRUE"};  // USER, SUBJ, AUX1..3
    QByteArray responseFile, validlistFile, backRef;
    QByteArray referer, host, documentRoot, serverAdmin, queryString;
    qint64 contentLength = 0;
    bool get = false;
    bool parenthesis[5] = {};  // USER, SUBJECT, AUX1..3
};

QByteArray Value(const QByteArray& item) { return item.mid(item.indexOf('=') + 1); }

bool IsOn(const QByteArray& validateItem)
{
    const QByteArray v = Value(validateItem).toUpper();
    return !validateItem.isEmpty() && (v.startsWith("TRUE") || v.startsWith("YES"));
}

QByteArray Line(const QByteArray& text) { return CgiText::OneLine(text) + "\r\n"; }

QByteArray ContactLine(const QByteArray& serverAdmin)
{
    const QByteArray address = CgiText::HtmlEscape(Value(serverAdmin));
    if (address.isEmpty())
        return {};
    return "<BR><BR>Please contact <A HREF=\"mailto:" + address + "\">" + address + "</A><BR>\r\n";
}

void InterpretServerValue(Request& r, const QByteArray& item)
{
    if (item.startsWith("QUERY_STRING=")) {
        r.queryString = item;  // kept undecoded
        return;
    }
    const QByteArray d = DecodeItem(item);
    const QByteArray v = Value(d);
    auto number = [&](qint64& into) {
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        if (ok)
            into = n;
    };
    if (d.startsWith("DOCUMENT_ROOT="))
        r.documentRoot = v.isEmpty() ? QByteArray() : ZlText::CutOutsideChars(d, 1023);
    else if (v.isEmpty())
        return;
    else if (d.startsWith("HTTP_REFERER="))
        r.referer = ZlText::CutOutsideChars(d, 1023);
    else if (d.startsWith("REQUEST_METHOD="))
        r.get = d == "REQUEST_METHOD=GET";
    else if (d.startsWith("HTTP_HOST="))
        r.host = ZlText::CutOutsideChars(v, 1023);
    else if (d.startsWith("SERVER_ADMIN="))
        r.serverAdmin = ZlText::CutOutsideChars(d, 1023);
    else if (d.startsWith("HTTP_CONTENT_LENGTH=") || d.startsWith("CONTENT_LENGTH="))
        number(r.contentLength);
}

// A list field: later items append ","+value; in parenthesis mode, once an
// item of the name held "(", only the key in parentheses is submitted.
void AddToList(QByteArray& list, bool& parenthesis, const QByteArray& name, QByteArray value)
{
    if (!parenthesis && value.contains('('))
        parenthesis = true;
    if (parenthesis) {
        const qsizetype open = value.indexOf('(');
        const qsizetype close = open < 0 ? -1 : value.indexOf(')', open + 1);
        value = (open < 0 || close < 0 || close - open - 1 > 127) ? QByteArray() : value.mid(open + 1, close - open - 1);
    }
    if (value.isEmpty())
        return;
    // Appended in place: a form of many items of one name grows the list
    // once, not once per item.
    if (list.isEmpty())
        list = name + "=";
    else
        list += ',';
    list += value;
}

void InterpretField(Request& r, const QByteArray& item)
{
    const QByteArray d = DecodeItem(item);
    const QByteArray v = Value(d);
    if (v.isEmpty() && !d.contains('('))
        return;
    static const char* const kLists[] = {"USER", "SUBJECT", "AUX1", "AUX2", "AUX3"};
    static const char* const kValidates[] = {"VALIDATE_USER=", "VALIDATE_SUBJ=", "VALIDATE_AUX1=", "VALIDATE_AUX2=",
                                             "VALIDATE_AUX3="};
    QByteArray* lists[] = {&r.user, &r.subject, &r.aux[0], &r.aux[1], &r.aux[2]};
    for (int i = 0; i < 5; ++i) {
        if (d.startsWith(QByteArray(kLists[i]) + "=")) {
            AddToList(*lists[i], r.parenthesis[i], kLists[i], v);
            return;
        }
        if (d.startsWith(kValidates[i])) {
            r.validate[i] = ZlText::CutOutsideChars(d, 63);
            return;
        }
    }
    if (v.isEmpty())
        return;
    if (d.startsWith("FRM="))
        r.frm = ZlText::CutOutsideChars(d, 511);
    else if (d.startsWith("MSG="))
        r.msg = d;
    else if (d.startsWith("NOPAGE="))
        r.nopage = ZlText::CutOutsideChars(d, 63);
    else if (d.startsWith("RESPONSE_FILE="))
        r.responseFile = ZlText::CutOutsideChars(v, 1023);
    else if (d.startsWith("VALIDLIST_FILE="))
        r.validlistFile = ZlText::CutOutsideChars(v, 1023);
    else if (d.startsWith("BACK_REF="))
        r.backRef = ZlText::CutOutsideChars(v, 511);
}

// Spaces and semicolons become commas; empty entries go.
void TidyList(QByteArray& list)
{
    if (list.isEmpty())
        return;
    const qsizetype eq = list.indexOf('=');
    QByteArray v = list.mid(eq + 1);
    if (!v.contains(' ') && !v.contains(',') && !v.contains(';'))
        return;
    v.replace(' ', ',').replace(';', ',');
    QByteArrayList names;
    for (const QByteArray& n : v.split(','))
        if (!n.isEmpty())
            names.append(n);
    list = list.left(eq + 1) + names.join(',');
}

QByteArray RecipientFromReferer(const QByteArray& refererItem)
{
    QByteArray ref = Value(refererItem);
    if (ref.endsWith('/'))
        ref.chop(1);
    const qsizetype last = ref.lastIndexOf('/');
    if (last < 0)
        return {};
    if (refererItem.endsWith('/'))
        return ref.mid(last + 1);
    const qsizetype before = ref.lastIndexOf('/', last - 1);
    return before < 0 ? QByteArray() : ref.mid(before + 1, last - before - 1);
}

bool IsBareName(const QByteArray& name)
{
    return !name.isEmpty() && !name.contains('/') && name != "." && name != "..";
}

// The form's folder under DOCUMENT_ROOT: the referer's path after the host
// name up to its last "/". Empty when unknown or when it leaves the root.
QString FormFolder(const Request& r, bool& hostInReferer)
{
    hostInReferer = false;
    const QByteArray root = Value(r.documentRoot);
    const QByteArray referer = Value(r.referer);
    if (r.host.isEmpty() || root.isEmpty() || referer.isEmpty())
        return {};
    const qsizetype at = referer.indexOf(r.host);
    if (at < 0)
        return {};
    hostInReferer = true;
    const qsizetype from = at + r.host.size();
    const qsizetype last = referer.lastIndexOf('/');
    const QByteArray sub = last >= from ? referer.mid(from, last - from + 1) : QByteArray("/");
    const QString canonicalRoot = QFileInfo(QFile::decodeName(root)).canonicalFilePath();
    const QString folder = QFileInfo(QFile::decodeName(root + "/" + sub)).canonicalFilePath();
    if (canonicalRoot.isEmpty() || folder.isEmpty())
        return {};
    if (folder != canonicalRoot && !folder.startsWith(canonicalRoot.endsWith('/') ? canonicalRoot : canonicalRoot + '/'))
        return {};
    return folder.endsWith('/') ? folder : folder + '/';
}

bool Readable(const QString& path) { return WebFolders::Readable(path); }

// The three places of a response or list file; the path found, or empty.
QByteArray FindFile(const Request& r, const QByteArray& given, const char* defaultName)
{
    bool hostInReferer = false;
    const QString folder = FormFolder(r, hostInReferer);
    bool skipSecond = false;
    if (!given.isEmpty()) {
        if (given.startsWith('~')) {
            const QByteArray name = given.mid(2);
            if (!r.host.isEmpty() && !r.documentRoot.isEmpty() && !r.referer.isEmpty()) {
                skipSecond = !hostInReferer;
                if (!folder.isEmpty() && IsBareName(name) && Readable(folder + QFile::decodeName(name)))
                    return QFile::encodeName(folder) + name;
            }
        } else if (IsBareName(given) && Readable(QFile::decodeName(given))) {
            return given;
        }
    }
    if (!skipSecond && !folder.isEmpty() && Readable(folder + QString::fromLatin1(defaultName)))
        return QFile::encodeName(folder) + defaultName;
    if (Readable(QString::fromLatin1(defaultName)))
        return defaultName;
    return {};
}

QByteArrayList ListWords(const QByteArray& path)
{
    QByteArrayList words;
    QByteArray listed;
    if (!WebFolders::ReadPage(QFile::decodeName(path), listed))
        return words;
    QByteArray word;
    auto end = [&] {
        if (word.startsWith('#'))
            word.remove(0, 1);
        if (!word.isEmpty())
            words.append(word.left(kMaxWord).toLower());
        word.clear();
    };
    for (const char c : listed) {
        if (uchar(c) >= 33 && uchar(c) <= 127)
            word += c;
        else
            end();
    }
    end();
    return words;
}

QByteArray LowerAscii(QByteArray s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

struct Check {
    QByteArrayList rejected;
    bool found = false;
};

Check CheckLists(const Request& r, const QByteArrayList& words)
{
    Check check;
    const QByteArray* lists[] = {&r.user, &r.subject, &r.aux[0], &r.aux[1], &r.aux[2]};
    // Looked up, not scanned: a long valid list and a form of many names
    // would otherwise cost their product.
    const QSet<QByteArray> valid(words.cbegin(), words.cend());
    auto look = [&](const QByteArray& name) {
        if (!name.isEmpty() && valid.contains(LowerAscii(name)))
            check.found = true;
        else
            check.rejected.append(name);
    };
    for (int i = 0; i < 5; ++i) {
        if (!IsOn(r.validate[i]) || lists[i]->isEmpty())
            continue;
        const QByteArray v = Value(*lists[i]);
        if (!v.contains(' ') && !v.contains(',') && !v.contains(';')) {
            look(v);
            break;  // a single name ends the check
        }
        for (const QByteArray& name : v.split(','))
            look(name);
    }
    return check;
}

QByteArray SuccessPage(const Request& r)
{
    return "<HTML><TITLE>MESSAGE ACCEPTED</TITLE><BODY><BR><CENTER><H1>MESSAGE ACCEPTED!</H1><BR><BR><H2>" +
           QByteArray(r.nopage.isEmpty() ? "The message has been submitted for processing.<BR>"
                                         : "The message has been submitted as E-Mail ONLY!<BR>") +
           "\r\n";
}

QByteArray FieldLines(const Request& r, const QByteArray& response, const QByteArray& list, const Check& check)
{
    QByteArray t = Line(r.user) + Line(r.frm);
    if (!r.nopage.isEmpty())
        t += Line(r.nopage);
    for (const QByteArray* l : {&r.subject, &r.aux[0], &r.aux[1], &r.aux[2]})
        if (!l->isEmpty())
            t += Line(*l);
    for (const QByteArray& v : r.validate)
        if (!v.isEmpty())
            t += Line(v);
    if (!response.isEmpty())
        t += Line("RESPONSE_FILE=" + response);
    if (!list.isEmpty())
        t += Line("VALIDLIST_FILE=" + list);
    if (!check.rejected.isEmpty())
        t += Line("BAD_USERS=" + check.rejected.join(','));
    return t + r.msg + "\r\n";
}

QByteArray ClosingLines(const Request& r)
{
    QByteArray t;
    const QByteArray referer = Value(r.referer);
    if (!r.backRef.isEmpty() && CgiText::IsSafeLink(r.backRef))
        t += "<BR><a target=_top href=\"" + CgiText::HtmlEscape(r.backRef) + "\">Back to message FORM</a><BR>\r\n";
    else if (r.backRef.isEmpty() && !referer.isEmpty() && CgiText::IsSafeLink(referer))
        t += "<BR><a href=\"" + CgiText::HtmlEscape(referer) + "\">Back to message FORM</a><BR>\r\n";
    t += "<P><P><P><CENTER><FONT SIZE=-4>Zephlink web-form gateway</FONT></CENTER>\r\n";
    return t + "</HTML>\r\n\r\n";
}

QByteArray IncompletePage(const Request& r)
{
    QByteArray t = kErrorHead + "Required Information missing:<BR>\r\n";
    if (r.frm.isEmpty())
        t += "    FROM field is empty<BR>\r\n";
    if (r.msg.isEmpty())
        t += "    There must be a message<BR>\r\n";
    if (r.user.isEmpty())
        t += "    ERROR.  Your browser is not supported.<BR>\r\n" + ContactLine(r.serverAdmin);
    return t + "<BR>\r\n";
}

// The form data: "&" ends an item, a blank, CR, LF or the end ends the
// reading; a content length stops it after that many bytes.
class FormReader {
public:
    explicit FormReader(const Request& r) : fromQuery_(r.get), length_(r.contentLength)
    {
        if (fromQuery_)
            query_ = Value(r.queryString);
    }
    // False at the end of the data; tooLarge for an overlong item or body.
    bool Next(QByteArray& item, bool& tooLarge)
    {
        item.clear();
        tooLarge = false;
        if (done_)
            return false;
        for (;;) {
            int c = NextByte();
            if (c < 0 || c == ' ' || c == '\r' || c == '\n') {
                done_ = true;
                return !item.isEmpty();
            }
            if (c == '&')
                return true;
            item += char(c);
            if (item.size() > kMaxItem || total_ > CgiText::kMaxBody) {
                tooLarge = true;
                done_ = true;
                return true;
            }
        }
    }

private:
    int NextByte()
    {
        if (length_ > 0 && total_ >= length_)
            return -1;
        ++total_;
        if (fromQuery_)
            return total_ - 1 < query_.size() ? uchar(query_[total_ - 1]) : -1;
        unsigned char b;
        for (;;) {
            const ssize_t n = ::read(STDIN_FILENO, &b, 1);
            if (n == 1)
                return b;
            if (n < 0 && errno == EINTR)
                continue;
            return -1;
        }
    }

    bool fromQuery_;
    qint64 length_;
    QByteArray query_;
    qint64 total_ = 0;
    bool done_ = false;
};

QByteArray ErrorReply(int number, const QByteArray& serverAdmin)
{
    QByteArray admin = serverAdmin;
    if (admin.isEmpty())
        admin = "SERVER_ADMIN=" + TDosEnvironment().GetDosEnvValue("SERVER_ADMIN");
    return "Content-type: text/html\r\n\r\n" + kErrorHead + "Internal Error #" + QByteArray::number(number) +
           "<BR>\r\n" + ContactLine(admin) + "</HTML>\r\n\r\n";
}

}  // namespace

QByteArray DecodeItem(const QByteArray& item)
{
    QByteArray out;
    for (qsizetype i = 0; i < item.size(); ++i) {
        char c = item[i];
        if (c == '+') {
            c = ' ';
        } else if (c == '%') {
            const int hi = i + 1 < item.size() ? std::max(0, CgiText::HexDigit(item[i + 1])) : 0;
            const int lo = i + 2 < item.size() ? std::max(0, CgiText::HexDigit(item[i + 2])) : 0;
            i = std::min(i + 2, item.size() - 1);
            c = char(hi * 16 + lo);
            if (c == '\n' && out.endsWith('\r'))
                out.chop(1);  // an escaped CR LF pair is one LF
        }
        if (c == '\0')
            break;
        out += c;
    }
    return out;
}

Outcome Run()
{
    Outcome o;
    Request r;
    try {
        const UniqueNumber n = NextUniqueNumber("unique.ndx");
        if (n.error)
            throw InternalError{n.error};
        const QByteArray file = "tmp" + QByteArray::number(qlonglong(n.number));
        const QByteArray tmp = file + ".new";
        const int fd = WebFolders::Create(tmp, O_WRONLY);
        if (fd < 0)
            throw InternalError{kCreateFailed};
        QByteArray text = "#### File Opened ####\r\n";
        o.out = "Content-type: text/html\r\n\r\n";
        text += QByteArray(kBanner) + "\r\n# Program Environment                     #\r\n" + kBanner + "\r\n" + kBanner +
                "\r\n# Message Environment from the web server #\r\n" + kBanner + "\r\n";
        const TDosEnvironment env;
        int count = 0;
        for (const QByteArray& entry : env.DosEnvList()) {
            if (++count > kMaxEnvironment) {
                text += "#### HUGE ENVIRONMENT, > 250 ##############\r\n";
                break;
            }
            text += "# " + Line(entry);
            InterpretServerValue(r, entry);
        }
        text += QByteArray(kBanner) + "\r\n# Message form data from the web server   #\r\n" + kBanner + "\r\n";
        FormReader reader(r);
        QByteArray item;
        bool tooLarge = false;
        while (reader.Next(item, tooLarge)) {
            if (tooLarge) {
                o.out += kErrorHead + "INPUT TOO LARGE!!!!<BR>\r\n" + ClosingLines(r);
                ::close(fd);
                WebFolders::Remove(tmp);  // nothing of it is a submission
                return o;
            }
            text += "# " + Line(item);
            InterpretField(r, item);
        }
        text += QByteArray(kBanner) + "\r\n";

        if (r.user.isEmpty() && !r.referer.isEmpty()) {
            const QByteArray name = RecipientFromReferer(r.referer);
            if (!name.isEmpty())
                r.user = "USER=" + name;
        }
        TidyList(r.user);
        QByteArray* others[] = {&r.subject, &r.aux[0], &r.aux[1], &r.aux[2]};
        for (int i = 0; i < 4; ++i)
            if (IsOn(r.validate[i + 1]))
                TidyList(*others[i]);

        const QByteArray response = FindFile(r, r.responseFile, "formdock.rsp");
        const QByteArray list = FindFile(r, r.validlistFile, "formdock.usr");
        const bool complete = !r.user.isEmpty() && !r.frm.isEmpty() && !r.msg.isEmpty();
        if (!complete) {
            o.out += IncompletePage(r) + ClosingLines(r);
            ::close(fd);
            WebFolders::Remove(tmp);
            return o;
        }
        const Check check = list.isEmpty() ? Check{} : CheckLists(r, ListWords(list));
        text += FieldLines(r, response, list, check);
        if (!check.rejected.isEmpty() && !check.found)
            o.out += kErrorHead + "No valid users specified.<BR>\r\n";
        else if (!check.rejected.isEmpty())
            o.out += SuccessPage(r) +
                     "<BR>The following names were not accepted for processing because they are invalid:<BR><CENTER>" +
                     CgiText::HtmlEscape(CgiText::OneLine(check.rejected.join(','))) + "</CENTER>\r\n";
        else if (!response.isEmpty()) {
            QByteArray page;
            if (WebFolders::ReadPage(QFile::decodeName(response), page))
                o.out += page;
        } else
            o.out += SuccessPage(r);
        if (response.isEmpty() || !check.rejected.isEmpty())
            o.out += ClosingLines(r);

        if (!WriteAll(fd, text) || ::fsync(fd) != 0) {
            ::close(fd);
            throw InternalError{kWriteFailed};
        }
        ::close(fd);
        if (const int err = RenameNoReplace(tmp, file + ".msg"))
            throw InternalError{err};
        return o;
    } catch (const InternalError& e) {
        o.status = e.number;
        o.out += ErrorReply(e.number, r.serverAdmin);
        return o;
    }
}

}  // namespace FormDockOld

#include "servers/cgi/formdata/FormData.h"

#include "servers/cgi/zlcgi/CgiComp.h"
#include "servers/cgi/zlcgi/CgiText.h"
#include "servers/cgi/zlcgi/NumberedFile.h"
#include "shared/files/WebFolders.h"

#include <QFile>

#include <cerrno>
#include <optional>

namespace FormData {

namespace {

struct Failure {
    QByteArray message;
};

QByteArray ReadBody(const TDosEnvironment& env)
{
    const QByteArray method = env.GetDosEnvValue("REQUEST_METHOD");
    QByteArray body;
    if (method == "GET") {
        if (!DecodeQuery(env.GetDosEnvValue("QUERY_STRING"), body))
            throw Failure{"Invalid escape in the query string"};
    } else if (method == "POST") {
        const QByteArray error = CgiText::ReadPostBody(env.GetDosEnvValue("CONTENT_LENGTH"), body);
        if (!error.isEmpty())
            throw Failure{error};
    }
    if (body.size() > CgiText::kMaxBody)
        throw Failure{"Request too large"};
    return body;
}

// The environment from the first entry that belongs to the request on: what
// the shell or the web server put before it says nothing about the request.
QByteArray EnvironmentLines(const TDosEnvironment& env)
{
    static const char* const kWords[] = {"HTTP", "HTTPS", "AUTH", "CERT", "CONTENT", "REMOTE", "SERVER"};
    QByteArray lines;
    bool started = false;
    for (const QByteArray& entry : env.DosEnvList()) {
        for (const char* word : kWords)
            started = started || entry.contains(word);
        if (started)
            lines += entry + "\r\n";
    }
    return lines;
}

// The answer response.txt makes, read by the web folders' rule: none when
// no file stands there at all; whatever else stands there (a link, a FIFO,
// a file that cannot be read) is a failure that names it, never the
// default answer in its place.
std::optional<QByteArray> ResponseFromTemplate(const QByteArray& fileName)
{
    QByteArray text;
    QString why;
    if (!WebFolders::ReadPage(QStringLiteral("response.txt"), text, &why)) {
        if (errno == ENOENT)
            return std::nullopt;
        throw Failure{"Unable to read response.txt: " + why.toUtf8()};
    }
    text.replace("\r\n", "\n");
    QByteArrayList lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QByteArray index = fileName.left(fileName.size() - 4);
    QByteArray out;
    for (QByteArray line : lines)
        out += line.replace("%FileName%", fileName).replace("%FileIndex%", index) + "\r\n";
    return out;
}

}  // namespace

bool DecodeQuery(const QByteArray& q, QByteArray& out)
{
    out.clear();
    for (qsizetype i = 0; i < q.size(); ++i) {
        if (q[i] == '+') {
            out += ' ';
        } else if (q[i] == '%') {
            if (i + 2 >= q.size() || CgiText::HexDigit(q[i + 1]) < 0 || CgiText::HexDigit(q[i + 2]) < 0)
                return false;
            out += char(CgiText::HexDigit(q[i + 1]) * 16 + CgiText::HexDigit(q[i + 2]));
            i += 2;
        } else {
            out += q[i];
        }
    }
    return true;
}

Outcome Run()
{
    const TDosEnvironment env;
    try {
        const QByteArray body = ReadBody(env);
        const NumberedFile file = WriteNumberedFile("", ".wdm", ".tmp", EnvironmentLines(env) + "\r\n" + body + "\r\n");
        if (!file.error.isEmpty())
            throw Failure{file.error};
        const QByteArray all = env.DosEnvList().join("\r\n");
        if (!all.contains("REQUEST_METHOD=GET") && !all.contains("REQUEST_METHOD=POST"))
            return {};
        if (const std::optional<QByteArray> response = ResponseFromTemplate(file.name))
            return {0, *response, {}};
        return {0, "content-type: text/html\r\n\r\n<html>\r\n<body>\r\nAccepted\r\n</body>\r\n</html>\r\n", {}};
    } catch (const Failure& failure) {
        return {1, {}, failure.message + "\r\n"};
    }
}

}  // namespace FormData

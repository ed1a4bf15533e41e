// Runs a CGI or the command-line sender the way a web server or a script
// does: in a given folder, with only the environment it is handed (env -i),
// the request body on standard input. The reply is split into its header
// and its page where a test needs them.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

struct CgiResult {
    int exitCode = -1;
    QByteArray out, err;
    QByteArray header() const { return out.left(out.indexOf("\r\n\r\n") + 2); }
    QByteArray page() const { return out.mid(out.indexOf("\r\n\r\n") + 4); }
};

inline CgiResult RunCgi(const QString& program, const QString& folder, const QMap<QString, QByteArray>& env,
                        const QByteArray& input = {}, const QStringList& args = {})
{
    QProcess p;
    QProcessEnvironment e;  // empty: nothing of the test's own environment
    for (auto it = env.begin(); it != env.end(); ++it)
        e.insert(it.key(), QString::fromUtf8(it.value()));
    p.setProcessEnvironment(e);
    p.setWorkingDirectory(folder);
    p.start(program, args);
    CgiResult r;
    if (!p.waitForStarted(30000))
        return r;
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000))
        p.kill();
    p.waitForFinished(5000);
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// A POST of body the way a browser sends a form.
inline QMap<QString, QByteArray> PostEnv(const QByteArray& body, const QByteArray& referer = "http://h/form.htm")
{
    return {{"REQUEST_METHOD", "POST"},
            {"CONTENT_LENGTH", QByteArray::number(body.size())},
            {"CONTENT_TYPE", "application/x-www-form-urlencoded"},
            {"HTTP_REFERER", referer},
            {"REMOTE_ADDR", "127.0.0.1"}};
}

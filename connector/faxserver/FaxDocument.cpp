#include "connector/faxserver/FaxDocument.h"

#include "shared/files/OwnFolder.h"
#include "connector/faxserver/FaxPostScript.h"
#include "connector/faxserver/FaxServer.h"
#include "shared/log/ZlError.h"
#include "shared/process/DataWait.h"
#include "shared/text/Cp1252.h"

#include <QFile>
#include <QRegularExpression>

namespace {

const char* const kSource = "FaxDocument";

[[noreturn]] void refused(const QString& what, const QString& answer)
{
    throw ZlError(440, what + QStringLiteral(": ") + (answer.isEmpty() ? QStringLiteral("no answer") : answer),
                  QLatin1String(kSource));
}

void expect(FaxServer& server, const QString& command, qint32 wanted, QString* answer = nullptr)
{
    QString text;
    const qint32 code = server.Command(command, &text);
    if (code != wanted)
        refused(command.section(QLatin1Char(' '), 0, 1), text);
    if (answer)
        *answer = text;
}

// Stores the document as a temporary file of the server; its name there.
QString store(FaxServer& server, const QByteArray& document)
{
    expect(server, QStringLiteral("TYPE I"), 200);
    expect(server, QStringLiteral("FORM PS"), 200);
    QString passive;
    expect(server, QStringLiteral("PASV"), 227, &passive);
    std::unique_ptr<QTcpSocket> data = server.OpenDataConnection(passive);
    if (!data)
        refused(QStringLiteral("data connection"), passive);
    QString opened;
    const qint32 code = server.Command(QStringLiteral("STOT"), &opened);
    if (code != 150 && code != 125)
        refused(QStringLiteral("STOT"), opened);
    QTcpSocket* d = data.get();
    d->write(document);
    DataWait::For(WaitClock::Real(), server.WaitMs(), [d] {
        return d->bytesToWrite() == 0 || d->state() != QAbstractSocket::ConnectedState;
    }, DataWait::ProgramStopping);
    d->disconnectFromHost();
    DataWait::For(WaitClock::Real(), server.WaitMs(),
                  [d] { return d->state() == QAbstractSocket::UnconnectedState; }, DataWait::ProgramStopping);
    QString done;
    if (server.Reply(&done) != 226)
        refused(QStringLiteral("transfer"), done);
    // The name comes with the opening answer, or else with the closing one.
    QString name = FaxStoredFileName(opened);
    if (name.isEmpty())
        name = FaxStoredFileName(done);
    if (name.isEmpty())
        refused(QStringLiteral("STOT"), opened);
    return name;
}

}  // namespace

void FaxRecipients::Remove(qint32 index)
{
    if (index < 1 || index > Count())
        throw ZlError(9, QStringLiteral("Subscript out of range"), QLatin1String(kSource));
    list_.removeAt(index - 1);
}

FaxRecipient FaxRecipients::Add(const QString& faxNumber, const QString& name)
{
    list_.append({faxNumber, name});
    return list_.last();
}

QString FaxStoredFileName(const QString& answer)
{
    // Printable ASCII only: the name goes back to the server inside a
    // command, and a blank of another character set (a no-break space in a
    // Windows-1252 answer) must end it as an ASCII blank does.
    static const QRegularExpression fileName(QStringLiteral("FILE: ([!-(*-~]+)"));
    const QRegularExpressionMatch m = fileName.match(answer);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString FaxJobId(const QString& answer)
{
    static const QRegularExpression jobId(QStringLiteral("jobid: *(\\d{1,9})\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = jobId.match(answer);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString FaxProtocolValue(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() < 32 || c.unicode() == 127 || c == u'"' || c == u'\\')
            c = u' ';
    return out;
}

QStringList FaxDocument::ConnectedSubmit(FaxServer& server)
{
    // The text file is the connector's own, written into its work folder.
    QByteArray bytes;
    if (!OwnFolder::ReadOwnFile(Body, OwnFolder::Rule::Owned, bytes))
        throw ZlError(53, QStringLiteral("File not found: ") + Body, QLatin1String(kSource));
    const QString text = Cp1252::toUnicode(bytes);
    if (recipients_.Count() == 0)
        throw ZlError(5, QStringLiteral("The document has no recipient"), QLatin1String(kSource));
    if (!server.Connected())
        throw ZlError(FaxServer::Unavailable, QStringLiteral("The fax server is not connected"),
                      QLatin1String(kSource));

    const QByteArray pages = FaxPostScript::FromText(text);
    QStringList jobs;
    for (qint32 i = 1; i <= recipients_.Count(); ++i) {
        const FaxRecipient& r = recipients_.Item(i);
        // Each job takes its document into the server's queue: one stored
        // file a job.
        const QString stored = store(server, pages);
        QString created;
        expect(server, QStringLiteral("JNEW"), 200, &created);
        const QString job = FaxJobId(created);
        if (job.isEmpty())
            refused(QStringLiteral("JNEW"), created);
        auto parm = [&](const QString& name, const QString& value) {
            expect(server, QStringLiteral("JPARM ") + name + QStringLiteral(" \"") + FaxProtocolValue(value) +
                               QLatin1Char('"'),
                   213);
        };
        parm(QStringLiteral("FROMUSER"), server.UserName);
        parm(QStringLiteral("DIALSTRING"), r.FaxNumber);
        parm(QStringLiteral("TOUSER"), r.Name);
        // No receipt: the server mails no notice of the job's end.
        parm(QStringLiteral("NOTIFY"), ReceiptType == 0 ? QStringLiteral("none") : QStringLiteral("done"));
        // The server keeps trying for three hours, as its own client asks
        // by default (without a time the scheduler refuses the job); the
        // page is the document's, A4 at normal resolution.
        for (const char* p : {"LASTTIME 000259", "PAGEWIDTH 209", "PAGELENGTH 296", "VRES 98"})
            expect(server, QStringLiteral("JPARM ") + QLatin1String(p), 213);
        expect(server, QStringLiteral("JPARM DOCUMENT ") + stored, 200);
        expect(server, QStringLiteral("JSUBM"), 200);
        jobs << job;
    }
    return jobs;
}

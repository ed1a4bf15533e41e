#include "connector/snpp/SnppDialogue.h"

#include "connector/files/DeliveryFile.h"
#include "shared/text/Cp1252.h"
#include "connector/mail/ServerReply.h"
#include "connector/line/TcpControl.h"
#include "shared/db/TemplateSettings.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/process/DataWait.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/mdlZLCommonText.h"
#include "shared/log/mdlZLErrorLogging.h"


namespace {

const QString CrLf = QStringLiteral("\r\n");

void logDetail(const QString& text) { mdlZLErrorLogging::LogEvent("detail", "monitor/disk", "general", text); }

// The reply classes of PAGE, the text and SEND.
void classify(qint32 code, SnppFlags& flags)
{
    if (code == 500 || code == 550 || code == 554) {
        flags.PermanentFailure = true;
        flags.MessageAccepted = false;
    } else if ((code >= 400 && code <= 499) || code < 1) {
        flags.RetryFlag = true;
    }
}

}  // namespace

void SnppDialogue::command(const QString& line, bool mask)
{
    if (settings_.InterCommandDelay.Set && settings_.InterCommandDelay.Value > 0)
        mdlZLCommon::WaitMs(settings_.InterCommandDelay.Value);
    tcp_.SendTCPData(line + CrLf, true, mask);
}

qint32 SnppDialogue::reply(SnppFlags& flags, qint32 timeoutSeconds)
{
    flags.LastResult = ServerReply::GetTCPResponse(tcp_, timeoutSeconds);
    return flags.LastResult;
}

bool SnppDialogue::Connect(SnppFlags& flags)
{
    if (tcp_.State() != 0) {
        tcp_.Close();
        mdlZLCommon::Pause(0.5);
    }
    MessagesSinceConnect = 0;
    bool numeric = false;
    const int port = PortText.trimmed().toInt(&numeric);
    if (!numeric || port < 1 || port > 65535) {
        // A port that cannot exist is a failed call, not a reason to halt.
        logDetail("Unable to connect to carrier");
        return false;
    }
    tcp_.RemoteHost = Host;
    tcp_.RemotePort = static_cast<quint16>(port);
    tcp_.Connect();
    // Ends at once when the host refuses or cannot be reached.
    if (!tcp_.WaitConnected(WaitClock::Program(), qint64(ConnectSteps) * 500,
                             DataWait::ProgramStopping)) {
        logDetail("Unable to connect to carrier");
        return false;
    }
    logDetail("Connected");
    if (reply(flags, 30) != 220) {
        logDetail("SNPP not present on host");
        return false;
    }
    logDetail("SNPP Session Started");
    return true;
}

bool SnppDialogue::Login(SnppFlags& flags)
{
    const QString login = (!Username.isEmpty() && !Password.isEmpty()) ? Username + " " + Password : Username + Password;
    if (login.isEmpty())
        return true;
    command("LOGI " + login, true);
    if (reply(flags, 30) == 250) {
        logDetail("Login accepted");
        return true;
    }
    logDetail("Login not accepted");
    return false;
}

bool SnppDialogue::LimitReached(qint32 messageLimit) const
{
    return messageLimit != 0 && MessagesSinceConnect >= messageLimit;
}

bool SnppDialogue::messageFileText(const QString& stuffed, QString& text)
{
    // The message names a file on this machine: only a regular file inside
    // the ASCII interface's folder may be read and sent.
    QByteArray bytes;
    const QString file = DeliveryFile::ReadAllowedMessageFile(stuffed.trimmed(), {MessageFileFolder}, bytes);
    if (file.isEmpty())
        return false;
    text = Cp1252::decodeOutside(bytes);
    MessageFile = file;
    return true;
}

void SnppDialogue::SendPacket(const QString& pagerId, QString& packetText, int index, int count, SnppFlags& flags)
{
    ++MessagesSinceConnect;
    flags.MessageAccepted = false;
    if (count >= 2)
        logDetail("Working on packet " + QString::number(index) + " of " + QString::number(count));
    logDetail("Sending message");

    QString fileText;
    MessageFile.clear();
    const bool fromFile = settings_.SendMessageFile.Value;
    if (fromFile && !messageFileText(ServerReply::DataFormat(packetText), fileText)) {
        logDetail("File not found");
        return;
    }

    command("PAGE " + pagerId);
    qint32 code = reply(flags, 30);
    if (code != 250) {
        classify(code, flags);
        return;
    }
    bool viaMess = settings_.SNPPMessOnly.Value;
    if (!viaMess) {
        command("DATA");
        viaMess = reply(flags, 30) != 354;
    }
    if (!viaMess) {
        const QString text = fromFile ? ServerReply::DataFormat(fileText) : ServerReply::DataFormat(packetText);
        if (settings_.InterCommandDelay.Set && settings_.InterCommandDelay.Value > 0)
            mdlZLCommon::WaitMs(settings_.InterCommandDelay.Value);
        tcp_.SendTCPData(text, true, false);
        tcp_.SendTCPData(CrLf + "." + CrLf, false, false);
        code = reply(flags, 30);
    } else {
        packetText = mdlZLCommon::StripNonPrintable(packetText).trimmed();
        command("MESS " + packetText);
        code = reply(flags, 30);
    }
    if (code != 250) {
        classify(code, flags);
        return;
    }
    command("SEND");
    code = reply(flags, 60);
    if (code == 250 || code > 799) {
        logDetail("Message sent");
        flags.MessageAccepted = true;
        return;
    }
    classify(code, flags);
}

void SnppDialogue::Reset(SnppFlags& flags)
{
    command("RESE");
    reply(flags, 30);
}

void SnppDialogue::Quit(SnppFlags& flags)
{
    if (flags.LastResult < 1)
        return;
    command("QUIT");
    reply(flags, 30);
}

void SnppDialogue::Close()
{
    tcp_.Close();
    logDetail("Disconnected from server");
}

// A line to the simulated GSM modem in virtual time: what the dialogue
// writes goes into the model at the line's clock, the model's answers come
// back when they fall due, and every pause or idle moves the clock on, so
// waits of 60 or 300 seconds cost nothing. A muted link answers nothing.
#pragma once

#include "peers/gsmsim/GsmModel.h"

#include "connector/line/LineLink.h"

#include <QStringList>

class SimLink : public LineLink {
public:
    explicit SimLink(GsmModel::Profile profile = GsmModel::Profile()) : model(std::move(profile))
    {
        Clock.nowMs = [this] { return now; };
        Clock.pause = [this](double s) { now += qint64(s * 1000.0 + 0.5); };
        Clock.idle = nullptr;  // idles pass as virtual pauses
        Stopping = [] { return false; };
    }

    GsmModel model;
    qint64 now = 0;
    bool muted = false;
    QByteArray written;

    void SendToModem(const QByteArray& data, bool clearBuffer, bool mask) override
    {
        takeInput();  // unread answers are dropped, as on the modem line
        if (clearBuffer)
            ReceiveBuffer.clear();
        written += data;
        if (!muted)
            model.input(data.toStdString(), now);
        LogSent(data, mask);
    }
    qint32 WaitForData(float wait, bool getDataAfter, bool waitForAnything) override
    {
        return WaitForLineData(wait, getDataAfter, waitForAnything, {});
    }
    QStringList journal() const
    {
        QStringList out;
        for (const std::string& l : model.journal)
            out << QString::fromStdString(l);
        return out;
    }
    QStringList commands() const
    {
        QStringList out;
        for (const QString& l : journal())
            if (l.startsWith(QLatin1String("cmd ")))
                out << l.mid(4);
        return out;
    }

protected:
    QByteArray takeInput() override
    {
        const std::string s = model.output(now);
        return QByteArray(s.data(), qsizetype(s.size()));
    }
};

// The profile of a gsmsim command line: "--refuse CMGF --support WSCL".
inline GsmModel::Profile SimProfile(const QString& args)
{
    std::vector<std::string> a;
    for (const QString& w : args.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        a.push_back(w.toStdString());
    return GsmModel::Profile::FromArgs(a);
}

// The fax service's document object (IFaxDocument) with its recipient list
// (IFaxRecipients) over HylaFAX: Body names a text file (Windows-1252, as the
// fax runs write it), the recipients are fax numbers with names, and
// ConnectedSubmit renders the text as a PostScript page set, stores it on
// the connected FaxServer and submits one job per recipient, without cover
// page and, with ReceiptType 0, without notices; it returns the job ids.
// Every failure of the submission (no file, no session, a refusal of the
// server) raises ZlError with the reason.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class FaxServer;

struct FaxRecipient {
    QString FaxNumber;
    QString Name;
};

class FaxRecipients {
public:
    qint32 Count() const { return qint32(list_.size()); }
    // Index from 1, as the service counts.
    void Remove(qint32 index);
    FaxRecipient Add(const QString& faxNumber, const QString& name);
    const FaxRecipient& Item(qint32 index) const { return list_.at(index - 1); }

private:
    QList<FaxRecipient> list_;
};

class FaxDocument {
public:
    QString Body;            // the text file's full path
    qint32 CoverPageType = 0;  // 0: none (no other kind is made here)
    qint32 ReceiptType = 0;    // 0: no delivery notice; else the server mails the submitter
    FaxRecipients& Recipients() { return recipients_; }

    QStringList ConnectedSubmit(FaxServer& server);

private:
    FaxRecipients recipients_;
};

// What the submission reads of the server's answers: the server's name of a
// stored file ("FILE: name", printable ASCII up to a blank or ")"), and the job id of a
// "JNEW" answer ("jobid: N"); "" when the answer names none.
QString FaxStoredFileName(const QString& answer);
QString FaxJobId(const QString& answer);

// A value inside a quoted protocol argument: line breaks, control
// characters, quotes and backslashes become blanks, so no outside text can
// end the argument or the command.
QString FaxProtocolValue(const QString& text);

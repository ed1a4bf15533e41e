// A mail file's hand-over to the queue as one step, on every road that makes rows: the file is taken
// first (renamed inside MailIn as opened to "<file name>.<transaction>.taken"), its claimed copies are
// made from the taken file, the mail's rows go in in one transaction, and only then is the taken file
// removed. A mail that cannot be taken (MailIn missing, refused or moved away, the rename failing) is
// not queued and stays where it is, with its line. The first pass of a run settles what a killed run
// left: a taken file whose rows are in is removed, any other goes back under its name (its copies no
// row names removed) to be read again. Failures are logged; nothing raises but the guarded look-ups.
#pragma once

#include "inputs/mail/MailPass.h"
#include "shared/files/OwnFolder.h"

#include <QString>

namespace ZLGMail {

class TakenMail {
public:
    // Takes the file of w; IsTaken() false when it could not be (its line
    // logged).
    TakenMail(GMailState& state, const MailWork& w);
    // A take whose rows never went in goes back under its name.
    ~TakenMail();
    TakenMail(const TakenMail&) = delete;
    TakenMail& operator=(const TakenMail&) = delete;

    bool IsTaken() const { return !taken_.isEmpty(); }
    // A claimed copy of the taken file as name, inside MailIn as taken (three
    // tries, half a second apart); "" when it was not made (a refusal logged).
    QString Copy(const QString& name) const;
    // After the rows committed: the taken file removed (three tries); a file
    // that stays is logged and removed by the next run's first pass.
    void Queued();
    // Nothing was queued: back under its own name, to be handled as an
    // untaken file; false (logged) when it could not go back.
    bool GiveBack();

private:
    OwnFolder folder_;
    QString path_;  // as the lines name it
    QString name_;
    QString taken_;
};

// The first pass's look at what a killed run left in MailIn (see above); true
// once MailIn was looked at (a MailIn not opened is looked at next pass).
bool SettleTakenMail(GMailState& state, const char* procedure);

}  // namespace ZLGMail

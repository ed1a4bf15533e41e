// What the two fax runs share: the start of a run (its sending line, the
// connector's own hold on its serial port released, an init string of
// "(auto)" stored as "ATZ" and read again), the page length that cuts a
// message's text, the run's work folder and the text file the fax is made
// of. The start's database step goes through the run's guard.
#pragma once

#include "connector/core/DeliveryRun.h"
#include "shared/files/RunFolder.h"

#include <QString>

class frmDial;

namespace FaxRunStart {

// How both fax runs differ from the engine's common run: no numbering, no
// message limit, none of the line layer's lines, the page length cutting
// in place of the recipient's maxchars, the short missing-recipient line,
// and a failed pending row's own pin in its notice.
void SetVariance(DeliveryRun::Variance& variance);

void Start(frmDial& f, const char* procedure, const QString& sendingLine);

// The smaller of the carrier's and the recipient's maxchars, as the count
// of characters of a text of size that go on the page; 0 or less is no cut
// (recipientMax as DeliveryRun::RecipientMaxChars gives it).
qsizetype PageLength(const frmDial& f, qint64 recipientMax, qsizetype size);

// The fax text file: the text in Windows-1252 and CR LF after it, created
// or emptied; raises the file error 75 when it cannot be written whole.
void WriteTextFile(const QString& file, const QString& text, const char* procedure);

// The stems of the two runs' work folders for the connector of that number
// ("zlfax3", "zlfaxsrv3"): no other connector's runs share them.
QString FaxStem(const QString& connectorNumber);
QString FaxServerStem(const QString& connectorNumber);

// What the connector's fax runs that ended without their clean-up (a kill,
// a halt, a stop in a call) left in the home's tmp/: their work folders,
// with the page text and the fax file, removed (OwnFolder::
// RemoveLeftoverWorkFolders) at the connector's start. A tmp/ that is
// missing or refused holds nothing of its runs.
void RemoveLeftoverFolders(const QString& connectorNumber);

// The run's own folder for its fax files, inside the home's tmp/ (as the
// filters' exchange files; never the system's shared /tmp): made afresh
// (0700) in tmp/ as the home's rule opened it, and removed with what it
// holds when the run ends; what an earlier run of the stem left there goes
// first. No folder (tmp/ refused, its line logged, or not made) leaves
// every file of the run unwritten.
class WorkFolder {
public:
    explicit WorkFolder(const QString& stem);

    bool IsOpen() const { return folder_.IsOpen(); }
    // The path of name in the folder; raises the file error 75 under
    // procedure when there is no folder.
    QString File(const QString& name, const char* procedure) const;

private:
    RunFolder folder_;
};

}  // namespace FaxRunStart

// One web-form file as the reader takes it apart: the fields that the
// parse, the filter steps and the recipients work on, and the parse itself
// (CR LF lines; "user=", "frm=", "subject=" and "msg=" keys compared
// case-blind, the first line of each key counting). Parsing cannot fail; a
// missing field is left empty for the caller to judge.
#pragma once

#include <QString>
#include <QStringList>

namespace ZLGWeb {

struct WebFormMessage {
    QString fileName;
    QString path;
    QString text;      // the whole file, or the raw filter's result
    QString user;      // lower case, trimmed, at most 40 characters
    QString userAsRead;
    QString sender;    // trimmed, at most 80 characters
    QString logSender;
    QString subjectList;
    QString message;   // at most 16,000 characters
    QString badCopyPath;
    bool accepted = false;
    bool aborted = false;
    bool filterError = false;
};

// The text cut at every CR LF; a closing CR LF makes no empty last line.
QStringList SplitWebLines(const QString& text);
// Fills user, sender, log sender, subject list and message from the lines.
void ParseWebLines(const QStringList& lines, WebFormMessage& m);

}  // namespace ZLGWeb

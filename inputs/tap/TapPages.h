// What becomes of a page the TAP receiver took in: the "vedezo" template's two optional filters on
// pager id and text, the recipient (a users row keyed by the pager id with the TAP service, else
// an ahm range, compared as digit strings), one station-5 queue row, and the log lines and notice
// of a refused page. Database errors go to the handler under "Procedure: ProcessInput" and the
// step runs again.
#pragma once

#include "inputs/tap/TapState.h"

#include <QString>

namespace ZLGTap {

struct Page {
    QString PagerId;
    QString PageText;
};

struct Recipient {
    bool found = false;
    QString user;
    bool viaMap = false;
};

// True when a filter dropped the page.
bool PreparePage(TapState& state, Page& page);
Recipient FindRecipient(TapState& state, const QString& pagerId);
void QueuePage(TapState& state, const Page& page, const Recipient& r);
void ReportRejectedPage(TapState& state, const Page& page, const QString& reason);

// An ahm range's test: the pager id's letters equal the first id's prefix
// (case counts) and its digits lie between both ids' numbers; "*" and "*"
// match everything.
bool InAhmRange(const QString& firstId, const QString& lastId, const QString& pagerId);

}  // namespace ZLGTap

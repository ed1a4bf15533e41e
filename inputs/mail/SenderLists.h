// The mail interface's sender lists and spam keywords: the files of
// "Filters/" in the database folder (Global.Allow, Global.DontAllow,
// SpamKeywords, loaded once at start; <mailbox>.Allow and <mailbox>.DontAllow
// read at every check), the judgement of one sender address (an allow entry
// always wins) and the first keyword found in a text. A missing or
// unreadable per-mailbox file counts as empty; the checks never fail.
#pragma once

#include <QString>
#include <QStringList>

namespace ZLGMail {

struct SenderLists {
    QStringList AllowList;
    bool AllowListLoaded = false;
    QStringList DenyList;
    bool DenyListLoaded = false;
    QStringList SpamKeywords;  // prepared: "word" -> " word ", "*word" -> "word ", ...
    bool SpamKeywordsLoaded = false;
};

// Loads the three global files of <dbDir>Filters/ (names found case-blind).
// A file that exists but cannot be read throws ZlError (the caller's
// handler retries or halts).
void LoadSenderLists(SenderLists& lists, const QString& dbDir);
// The keyword form of one SpamKeywords line (lower-cased and trimmed).
QString PrepareKeyword(const QString& line);

// True when sender is refused for mailbox (the recipient text of the file).
// The per-mailbox files are used only for a plain file name.
bool InBlackList(const SenderLists& lists, const QString& dbDir, const QString& mailbox, const QString& sender);
// The first prepared keyword that occurs in the lower-cased text, or "".
QString HasSpamKeyword(const SenderLists& lists, const QString& text);

}  // namespace ZLGMail

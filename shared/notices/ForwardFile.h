// Forward mail files: the copy of a message that routing (and the input
// programs that forward mail) leave in MailOut for the mail server, either
// as a new mail or as the kept mail re-headed with "X-TSTo:", "Resent-To:"
// and "Resent-From:". Files are written inside MailOut under a hidden name,
// closed to the group and others, then renamed to ".msg", so the mail server
// never takes half a file. Failures throw ZlError.
#pragma once

#include <QString>

namespace ForwardFile {

// The sender line's address: postmaster for an empty sender, sender + "@"
// + domain for one without an at sign, else the sender as it stands.
QString FromAddress(const QString& frm, const QString& postmaster, const QString& domain);

// A new mail <unique>.msg in folder (ending with "/"): "Message-ID:",
// "Date:" (UTC), "X-TSTo: <forward>", "To: <forward>", "From: <...>",
// "Subject: Message Forwarded by Zephlink", an empty line, the text.
// Returns the path written.
QString WriteNewMail(const QString& folder, const QString& forward, const QString& frm,
                     const QString& postmaster, const QString& domain, const QString& messageText);

// The kept mail at inputPath copied to outputPath with the three forward
// header lines put just before its first line that starts with "to:" (any
// letter case) or, failing that, before the empty line that ends its
// headers. Every X-TSTo field the mail came with (any letter case, with its
// folded lines) is left out, so the sender cannot name a recipient of his
// own; every other line is kept, byte for byte. Returns false (nothing
// written) when the input has neither such line, so the caller can write a
// new mail instead. The kept mail is read only as a file the family takes as
// its own (OwnFolder::ReadOwnFile); any other gives false with its line in
// *refusal (the caller writes a new mail instead and logs the line); a
// kept mail that is not there gives false too.
bool WriteResentCopy(const QString& inputPath, const QString& outputPath, const QString& forward,
                     const QString& postmaster, QString* refusal = nullptr);

}  // namespace ForwardFile

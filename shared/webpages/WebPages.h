// The web-form programs' files kept in step with the database: the user list
// formdock.usr (keys of the users rows taking web-form messages, CR LF,
// Windows-1252, or UTF-8 for a key that form would not read back as typed),
// recipients' and groups' pages under zovera_path (template markers replaced
// in one pass, a group's member list; written in UTF-8, declaring so), and the check every folder step of a
// key goes through. Read failures go to the reporter and run
// again; a missing folder, a bad template, a key that is no plain name or a
// page past MaxPageBytes writes nothing.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class DBObject;

namespace WebPages {

// The list's file in the CGI folder, and the working copy that earlier
// versions left beside it.
inline constexpr const char* UserListFile = "formdock.usr";
inline constexpr const char* UserListWorkFile = "formdock.usr.tmp";

// Rebuilds formdock.usr in the settings row's zoveracgi_path (joined with
// "/"): the list is written whole under a private name beside it and renamed
// over it, so a web-form program never reads half a list, and no working
// copy stays (an earlier version's formdock.usr.tmp is removed). An empty or
// missing folder: nothing is written.
void UpdateCgiUserList(DBObject& db, const char* procedure = "update_cgi_userlist");

// True when name can stand as one component of a path: not empty, not "."
// or "..", and free of "/", "\" and NUL. An object's key passes this before
// any file or folder of its own is touched.
bool IsPlainName(const QString& name);

// ---- Pages ----------------------------------------------------------------------

// What fills a page's markers: the key ("~~~user~~~"), the CGI URL
// ("~~~action~~~"), text1..text10 and image1..image5 of the object's row,
// and for a group's list page its member entries ("~~~list~~~").
struct PageFields {
    QString key;
    QString action;
    QString texts[10];
    QString images[5];
    // None on a page without a member list: its "~~~list~~~" stays as typed.
    std::optional<QStringList> list;
};

// The largest page written, in bytes as it goes to disk: a larger one is
// refused, so no row's texts can make a page the web server chokes on.
inline constexpr qsizetype MaxPageBytes = 1024 * 1024;

// The folder of key's page: zovera_path joined with the key; "" when there is
// no zovera_path, or the key is no plain name or names the shared
// "templates" or "images" folder (letter case aside), whose files a page
// folder step must never take.
QString PageFolder(const QString& zoveraPath, const QString& key);
// zovera_path + "templates/" + name; "" when name is no plain name.
QString TemplateFile(const QString& zoveraPath, const QString& name);

// The regular files of key's page folder, then the folder when it is empty;
// nothing is followed through a link and nothing below is entered. A key
// without a page folder (see PageFolder) touches nothing.
void ClearPageFolder(const QString& zoveraPath, const QString& key);

// A template as text: UTF-8 when its bytes are valid UTF-8, else
// Windows-1252. ok false when it cannot be read (no page is then written).
struct PageTemplate {
    QString text;
    bool ok = false;
};
PageTemplate ReadTemplate(const QString& path);

// Replaces the template's "~~~user~~~", "~~~action~~~", "~~~text1~~~"..
// "~~~text10~~~", "~~~image1~~~".."~~~image5~~~" and, with fields.list,
// "~~~list~~~" (any letter case) in one pass from the start: a value is data
// and is never searched for markers, so a text that reads like a marker is
// written as typed. An image marker becomes "../images/" and the picture's
// name; the key goes in escaped for HTML (& < > "), the other values as they
// stand. The list puts its entries one a line, the last followed by a blank;
// with no entries a marker right after a line break becomes that blank, one
// after other text stays. A page that would pass MaxPageBytes characters is
// cut at MaxPageBytes + 1, so it is then too large to write, whatever the
// values hold.
QString ExpandFields(const QString& text, const PageFields& fields);
// The page as it is written, in UTF-8 whatever the template's code page,
// declaring so: a <meta> that names a charset becomes <meta
// charset="utf-8">; without one, that declaration goes right after the
// <head> tag, else after the <html> tag (a fragment with neither is left as
// it stands); every <form> posts with accept-charset="UTF-8". A browser
// then reads the page's names as written and posts every field in UTF-8,
// whatever it would guess for a page that says nothing. The page is read
// as a browser reads its markup: only what the browser takes for a tag is
// looked at, each tag passed over whole, so a "<form>" inside another tag's
// quoted value, a comment ("<!-->" is a whole, empty one), a declaration or
// the text of a script, style, textarea or title is text and stays as it
// stands; the rest of the text is copied unchanged.
QString DeclaredPage(const QString& text);
// True when text, written as a page (declared, encoded, CR LF after it),
// passes MaxPageBytes.
bool PageTooLarge(const QString& text);
// One "<OPTION VALUE="key">label" entry per member of the group that has a
// users row, ordered by key (character codes, "ab" before "abc"). The label
// is the key, or with fullNames the full name, a member group's marked
// "(G)" before it or, with labelAfter, after it. Key and label are escaped
// for HTML (& < > ").
QStringList MemberEntries(DBObject& db, const QString& group, bool fullNames, bool labelAfter,
                          const char* procedure);
// GroupLabelAfter of the web interface's template, else the global one's;
// false when neither sets it.
bool GroupLabelAfter(DBObject& db, const char* procedure);

// Writes DeclaredPage(text) + CR LF in UTF-8 as key's default.htm (under a
// temporary name, then renamed) and copies it to index.htm, making the
// folder first. False when the folder cannot be made, the key has no page
// folder, the page is too large (see PageTooLarge; a warning names the key)
// or the write fails. *refusal (when given) gets the line of a page folder
// the rule refuses (a link, one its group or others may write, another
// account's), with its fix; empty for any other failure.
bool WritePage(const QString& zoveraPath, const QString& key, const QString& text, QString* refusal = nullptr);

// Rebuilds the page of one group whose row is a group with group_list true
// and custom false, whatever its web service; anything else writes nothing.
void UpdateGroupList(DBObject& db, const QString& group, const char* procedure = "UpdateGroupList");
// Rebuilds every such group's page; the page folder of one whose web service
// is off loses its regular files (links and subfolders stay) and then the
// folder when it is empty.
void UpdateAllGroupLists(DBObject& db, const char* procedure = "UpdateAllGroupLists");

}  // namespace WebPages

// The files the web-form programs read from disk, kept in step with the
// database: the web-form user list formdock.usr (the key of every users row
// that takes web-form messages, one a line, CR LF, Windows-1252) and the one
// check every folder step of an object's key goes through. A failing read or
// write goes to the error reporter under the caller's procedure text and runs
// again; a folder that is not there writes nothing and says nothing.
#pragma once

#include <QString>

class DBObject;

namespace WebPages {

// The list's file names in the CGI folder.
inline constexpr const char* UserListFile = "formdock.usr";
inline constexpr const char* UserListWorkFile = "formdock.usr.tmp";

// Rebuilds formdock.usr in the settings row's zoveracgi_path (joined with
// "/"): the working copy formdock.usr.tmp is written whole, then copied over
// formdock.usr by a rename, so a web-form program never reads half a list.
// The working copy stays. An empty or missing folder: nothing is written.
void UpdateCgiUserList(DBObject& db, const char* procedure = "update_cgi_userlist");

// True when name can stand as one component of a path: not empty, not "."
// or "..", and free of "/", "\" and NUL. An object's key passes this before
// any file or folder of its own is touched.
bool IsPlainName(const QString& name);

}  // namespace WebPages

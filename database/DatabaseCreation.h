// Creation of a new shared database of schema version 1000 for the
// administration program: the SQLite file (never over an existing one) or
// the tables in the PostgreSQL database the connection string names, from
// the engine's creation script in the program folder, then the seed rows.
// Every step is guarded: a failure goes to the installed error reporter
// with "Procedure: CreateNewDatabase" and the step runs again if it returns.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class DBObject;

// The statements of a creation script as the creation runs them: lines with
// "/*" or "*/" dropped whole, lines joined by blanks, a statement ended by a
// line whose last character is ";". Text after the last ";" is not run.
QStringList SplitCreationStatements(const QByteArray& script);
// The statements of the script file at path, read only when the program
// rule takes it (ProgramStart::ReadScript): a script another account could
// have written raises 70 with the rule's line as its description, and
// nothing of it runs. A missing or unreadable file raises its file error
// (53 when missing).
QStringList SplitCreationScript(const QString& path);

// True when the open database already holds the table "control", named
// with its schema in front or not.
bool DatabaseStructureExists(DBObject& db);

// Creates and seeds the database through db (closed on SQLite, or open on
// the PostgreSQL database), leaving it open. The service account is taken
// from ctx().ServiceAccount and ctx().ServicePassword. Returns true; an
// existing database raises 3204 and is left as it was.
bool CreateNewDatabase(DBObject& db);

// How every program of the family answers "--help" and a word it does not
// take: each main hands its short usage here first thing, before the
// application object exists (so a desktop program answers without a
// display). "--help" alone prints the usage on standard output and ends
// with 0; a refused word prints the usage on standard error and ends with 2.
// Nothing here writes a log line or a file.
#pragma once
#include <QString>
#include <QStringList>

namespace ProgramUsage {

// Keeps the usage for Refuse; when the only argument is "--help", prints the
// usage and ends the process with 0.
void Answer(int argc, char** argv, const QString& usage);
// Answer, then refuses any argument at all (programs that take none).
void AnswerNoArguments(int argc, char** argv, const QString& usage);
// Refuses the first of the words that starts with "--" (programs whose
// command line is free text, where only such words are sure mistakes).
void RefuseDoubleDash(const QStringList& words);
// The word the program refused, then the usage, on standard error.
void PrintRefusal(const QString& word);
// PrintRefusal, then ends the process with 2 (a program that has no logs
// to flush yet).
[[noreturn]] void Refuse(const QString& word);
// The usage text kept by Answer ("" before it).
QString Text();

// The usage of a module program (the verbs install and uninstall) and of a
// network server (its switches), for a program's name and what it does.
QString ModuleUsage(const QString& program, const QString& what);
QString ServerUsage(const QString& program, const QString& what);

}  // namespace ProgramUsage

// A numbered failure of one step, as the common error handler classifies it:
// file and device errors 52 to 76, database-engine errors 3000 to 3799, modem
// errors 8000 to 8020, anything else halts. Thrown by a failing step, caught
// by the guard (ErrorGuard.h), never let out of a procedure otherwise.
#pragma once

#include <QString>
#include <exception>
#include <string>

struct ZlError : std::exception {
    int number = 0;
    QString description;
    QString source;

    ZlError() = default;
    ZlError(int n, QString d, QString s = QString())
        : number(n), description(std::move(d)), source(std::move(s)),
          what_(QString("%1 %2").arg(n).arg(description).toStdString()) {}

    const char* what() const noexcept override { return what_.c_str(); }

    // The run-time error for an errno of a file operation; a missing folder
    // ("Path not found") is told apart from a missing file.
    static ZlError fromErrno(int err, const QString& path, bool pathIsFolder = false);

private:
    std::string what_;
};

// The system's numbers for the errno values a file operation reports.
int ZlErrorNumberForErrno(int err, bool pathIsFolder = false);
QString ZlErrorTextForNumber(int number);

// The desktop client's error routine (QCNet::HandleError): listed database
// lock errors retried in series of six (a warning after the 6th and 12th, the
// fatal box at the 18th), any other database error fatal at once, file errors
// and communication errors warned every 11th and asked about after 4 or 10
// warnings, everything else fatal ("ZephlinkClient Fatal Error"). It pauses
// 0.5-1.5 s with events running and returns so that the caller retries.
#pragma once

#include "shared/forms/FormErrorHandler.h"

class ClientErrorReporter : public ErrorReporter {
public:
    void HandleError(const ZlError& error, const QString& procedureText) override;

    // The routine's table: database (listed, then the rest forced to the
    // limit), file, communication; `other` for every further number.
    static QList<FormErrorClass> Classes();
};

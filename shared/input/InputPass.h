// The time-boxed work of one input pass over the files it listed (the mail
// and web-form interfaces): each file handed to the pass's work in order
// until the pass has run its seconds, or, where midnight ends a pass, until
// the clock reads earlier than the start, or until the program's stop has
// been asked for (the file in work is always finished). A file error the pass takes ends
// only that file's work; any other ZlError goes to the program's error
// handler ("Procedure: " and the pass's name) and ends the pass.
#pragma once

#include "shared/log/ZlError.h"

#include <QDateTime>
#include <QFileInfo>
#include <QList>

#include <functional>

namespace InputPass {

double SecondsOfDay(const QDateTime& t);

struct PassRules {
    const char* procedure;
    double seconds;
    bool midnightEnds;
    // True once the program is to stop: the pass takes no further file.
    std::function<bool()> stopping;
};

// False when an error ended the pass and the handler asked for another
// listing; true when the files were worked through or the time ran out.
// fileError, when set, returns true for an error that ends one file's work.
bool WorkThrough(const QList<QFileInfo>& files, const PassRules& rules, const std::function<QDateTime()>& now,
                 const std::function<void(const QFileInfo&)>& work,
                 const std::function<bool(const QFileInfo&, const ZlError&)>& fileError = {});

}  // namespace InputPass

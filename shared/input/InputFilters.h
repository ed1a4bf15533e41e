// The filter stage of the input interfaces: the raw filter on a source file or its text and the
// filter on an exchange text, through the site's libzlfilter.so or zlfilter of the program folder;
// the interfaces differ in their FilterVariance. Exchange files are new mode-0600 files in the
// private ExchangeFolder(). A failing filter is logged ("Unable to apply Interface Filter: ...")
// and the text kept; a filter that empties or removes the message deletes it.
#pragma once

#include "shared/files/OwnFolder.h"

#include "shared/db/TemplateSettings.h"

#include <QString>

class HeldFile;

namespace InputFilters {

// The message as the filter stage sees it.
struct FilterWork {
    QString raw_text;
    QString source_path;  // the file the raw filter works on; empty: none
    // The source as its reader read it and holds it, when it does: a filter
    // program that rewrites the source is read back into it, so that what is
    // kept of the source is the text queued.
    HeldFile* held_source = nullptr;
    bool aborted = false;
    bool filter_error = false;
};

// How one interface calls the filters.
struct FilterVariance {
    // The library's fifth text in the raw filter: the source file always,
    // or only with UseFilterDllFile (else the exchange file's name).
    bool sourceIsFifthText = false;
    // The raw filter's "~~~UNCHANGED~~~" keeps the unfiltered text.
    bool unchangedKeepsInput = true;
    QString exchangeSuffix = QStringLiteral(".txt");
};

// $ZEPHLINK_HOME/tmp/ (mode 0700), made when missing; ending with "/".
// Empty (no fallback to the system's temporary folder) when it is refused
// or cannot be made: a filter program that needs an exchange file then
// fails with its line. Exchange files are made, read back and removed
// inside the folder as the home's rule opens it, and what the program left
// is believed only as a file the family takes as its own.
QString ExchangeFolder();

// The exchange folder as the rule of the home's folders opens it: every
// exchange file is made, read back and removed inside it, never by a path
// looked up again. A folder refused (its line logged) or missing raises
// ZlError 76 with source.
OwnFolder OpenExchangeFolder(const QString& exchangeFolder, const char* source = "ExchangeFilter");
// A new exchange file of a name no other file holds, readable by its owner
// only; an old file of that name is removed first, and a file that appears
// meanwhile is not written through. ZlError 58 or 57 with source.
void WriteExchangeFile(const OwnFolder& folder, const QString& name, const QByteArray& bytes,
                       const char* source = "ExchangeFilter");
// What the filter left at name, believed only as a file the family takes as
// its own: anything else put there (a link, another account's file) is not
// read, its line logged, and false comes back.
bool ReadExchangeFile(const OwnFolder& folder, const QString& name, QByteArray& bytes);

// The raw filter on the source file or its text (settings RawInterfaceFilter
// and its keys); no key set: nothing happens.
void RawFilterDropFile(const QString& exchangeFolder, const TemplateSettings& pass, FilterWork& msg,
                       const FilterVariance& variance = {});

// The filter on an exchange text (the interface filter of every reader, and
// the raw filter of pattern records and the hand-over): true when a filter
// ran and `text` holds its result (or, after a filter error, the input);
// msg.aborted when the filter deleted the message. raw selects the raw keys
// and log texts.
bool ExchangeFilter(const QString& exchangeFolder, const TemplateSettings& pass, bool raw, QString& text,
                    FilterWork& msg, const FilterVariance& variance = {});

}  // namespace InputFilters

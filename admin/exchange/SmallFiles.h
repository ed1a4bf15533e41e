// The exchange files of the smaller configuration tables: the ad-hoc map
// "adhocmap.csv", the on-call schedules "oncall.csv", the watched files
// "advascii.csv" and the lookups "lookups.csv", each with its export and
// import command. Keys compare as the database compares them (case-blind);
// failures as the exchange frame reports them.
#pragma once

#include <QString>

namespace zladmin {

void export_ahm(QString& folder);
void import_ahm(QString& folder);
void export_oncall(QString& folder);
void import_oncall(QString& folder);
void export_asciitable(QString& folder);
void import_asciitable(QString& folder);
void export_lookup(QString& folder);
void import_lookup(QString& folder);

}  // namespace zladmin

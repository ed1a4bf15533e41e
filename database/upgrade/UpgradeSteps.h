// The conversion and upgrade steps of this library under the names the
// administration program's start-up chain calls them by, each with what it
// changes (for the runner's row check); and the two channels by which the
// steps report what is not fatal: the warning shown to the administrator
// (nowhere by default) and the list of failed statements, which the
// settings upgrade's report lists. A step raises a ZlError when it fails.
#pragma once

#include "database/upgrade/UpgradeCheck.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class DBObject;
struct ZlError;

namespace mdlZLAdmin {

struct StepInfo {
    QString name;
    std::function<bool(DBObject&)> run;
    StepChanges changes;
};

const QList<StepInfo>& UpgradeStepList();

extern std::function<void(const QString& text)> UpgradeWarning;
// One line per failed statement of this run, in the report's form.
QStringList& UpgradeFailures();
// What the steps do outside the database (registry values, files, the
// conversion's new connection), to run in order once the upgrade's
// transaction is committed; dropped on a rollback. An action that fails
// raises a ZlError, fatal to the program as a failed step is.
QList<std::function<void()>>& AfterCommitActions();
// The warning and the report line of a statement that failed and was left
// out ("Possible problem upgrading database: Error #...").
void WarnFailedStatement(const ZlError& error, const QString& statement);

}  // namespace mdlZLAdmin

#include "database/upgrade/UpgradeSteps.h"

#include "shared/log/ZlError.h"

namespace mdlZLAdmin {

std::function<void(const QString& text)> UpgradeWarning;

QStringList& UpgradeFailures()
{
    static QStringList failures;
    return failures;
}

void WarnFailedStatement(const ZlError& error, const QString& statement)
{
    const QString number = error.number < 0 ? QString::number(error.number)
                                            : QLatin1Char(' ') + QString::number(error.number);
    if (UpgradeWarning)
        UpgradeWarning(QStringLiteral("Possible problem upgrading database: Error #") + number + QStringLiteral("  ") +
                       error.description + QStringLiteral("\r\nSQL: ") + statement.trimmed() +
                       QStringLiteral("\r\nUpgrade will continue"));
    UpgradeFailures() << QStringLiteral("Script statement failed: Error #") + number + QStringLiteral("  ") +
                             error.description + QStringLiteral(" SQL: ") + statement.trimmed();
}

const QList<StepInfo>& UpgradeStepList()
{
    static const QList<StepInfo> steps = {};
    return steps;
}

}  // namespace mdlZLAdmin

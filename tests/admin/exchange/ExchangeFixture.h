// Fixture of the exchange commands' tests: the administration program on
// both engines up to its main window, a folder of the test's own for the
// files, the wait window's texts recorded through the shell seam (its
// audit calls go to the real audit), readers of table rows by the
// independent clients' view (a plain engine connection), and a clock the
// archive imports' stand-still looks read, moved on by their wait instead of
// sleeping.
#pragma once

#include "../shell/MainWindowFixture.h"
#include "../../shared/exchange/ExchangePeer.h"

#include "admin/exchange/ArchiveFiles.h"
#include "admin/exchange/ExchangeFrame.h"
#include "admin/shell/AdminShellPrompt.h"
#include "shared/exchange/PeopleColumns.h"
#include "support/FixtureModes.h"

#include <QDateTime>
#include <QSqlRecord>

class RecordingShell : public AdminShellPrompt {
public:
    void ShowWait(const QString& message) override
    {
        waits << message;
        times << QDateTime::currentMSecsSinceEpoch();
        AdminShellPrompt::ShowWait(message);
        if (onWait)
            onWait(message);
    }
    void HideWait() override
    {
        ++hides;
        AdminShellPrompt::HideWait();
    }
    void logchange(const QString& changeObject, const QString& changeType) override
    {
        AdminShellPrompt::logchange(changeObject, changeType);
        if (afterAudit)
            afterAudit();
    }
    std::function<void()> afterAudit;
    std::function<void(const QString&)> onWait;
    QStringList waits;
    QList<qint64> times;
    int hides = 0;
};

class ExchangeFixture : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        SetAdminShell(&shell);
        FixtureModes::Folder(folder());
        zladmin::ExchangeFolder.clear();
        zladmin::ExchangeSummary.clear();
        zladmin::ArchiveStillness().SetClock([this] { return QDateTime::currentMSecsSinceEpoch() + clockAhead; },
                                             [this](qint64 ms) {
                                                 clockAhead += ms;
                                                 if (duringArchiveWait)
                                                     duringArchiveWait();
                                             });
    }
    void TearDown() override
    {
        zladmin::ArchiveStillness().SetClock({}, {});
        SetAdminShell(nullptr);
        zladmin::ExchangeFolder.clear();
        zladmin::ExchangeSummary.clear();
        AdminFixture::TearDown();
    }

    QString folder() const { return path(QStringLiteral("exchange")); }
    QString file(const char* name) const { return folder() + QLatin1Char('/') + QLatin1String(name); }

    // The rows of a query as text lists, by the plain connection.
    QList<QStringList> rows(const QString& sql)
    {
        QList<QStringList> out;
        QSqlQuery q(raw(QStringLiteral("rows")));
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        while (q.next()) {
            QStringList r;
            for (int i = 0; i < q.record().count(); ++i) {
                const QVariant v = q.value(i);
                // Yes/no as 1/0 on either engine.
                if (v.isNull())
                    r << QStringLiteral("<null>");
                else if (v.typeId() == QMetaType::Bool)
                    r << (v.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
                else
                    r << v.toString();
            }
            out << r;
        }
        return out;
    }

    // The users layout's column-names line (recipients, group headers).
    static QByteArray usersHeader()
    {
        QStringList names;
        for (const QString& h : exchange::UserColumns().Headers())
            names << QLatin1Char('"') + h + QLatin1Char('"');
        return names.join(QLatin1Char(',')).toUtf8() + "\r\n";
    }
    // A users-layout row: the fields given by position as the file holds
    // them, every other one empty, 0 or no.
    static QByteArray usersRow(const QMap<int, QString>& given)
    {
        const exchange::ColumnTable& c = exchange::UserColumns();
        QStringList fields;
        for (int i = 0; i < c.Size(); ++i) {
            if (given.contains(i))
                fields << given[i];
            else if (c.At(i).kind == exchange::FieldKind::Number)
                fields << QStringLiteral("0");
            else if (c.At(i).kind == exchange::FieldKind::YesNo)
                fields << QStringLiteral("#FALSE#");
            else
                fields << QStringLiteral("\"\"");
        }
        return fields.join(QLatin1Char(',')).toUtf8() + "\r\n";
    }

    RecordingShell shell;
    qint64 clockAhead = 0;
    // Runs while an archive import waits for its second look.
    std::function<void()> duringArchiveWait;
};

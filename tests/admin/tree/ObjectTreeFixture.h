// Fixture of the settings tree's object-branch tests: the real start-up road
// on both engines, rows of carriers, recipients, groups and display groups
// written straight into the database (bound values), logins through the
// shell's login dialog, and a wait for the fill timer's passes.
#pragma once

#include "admin/shell/AdminFixture.h"

#include "admin/shell/frmLogin.h"
#include "admin/shell/treeform.h"
#include "shared/text/mdlZLCommonScramble.h"
#include "support/Wait.h"

#include <QSqlError>
#include <QTest>

class ObjectTreeFixture : public AdminFixture {
protected:
    void SetUp() override
    {
        AdminFixture::SetUp();
        if (HasFatalFailure())
            return;
        installRegistry();
        createDatabase();
    }

    void bound(const QString& sql, const QVariantList& values)
    {
        QSqlQuery q(raw());
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString() << " " << sql.toStdString();
    }
    void carrier(const QString& name, const QString& dialType)
    {
        bound(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\") VALUES (?, ?)"), {name, dialType});
    }
    // kind: 'r' recipient, 'g' group, 'd' display group.
    void user(const QString& name, char kind, const QString& fullName = QString(), const QString& creator = QString())
    {
        bound(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"group\", \"display_group\", "
                             "\"creator\") VALUES (?, ?, ?, ?, ?)"),
              {name, fullName.isNull() ? QStringLiteral("") : fullName, kind != 'r', kind == 'd',
               creator.isNull() ? QStringLiteral("") : creator});
    }

    // Security on and one account; the road's login dialog logs in with it.
    void loginAs(qint32 rights, const QString& alias)
    {
        rawExec(QStringLiteral("UPDATE \"settings\" SET \"admin_security\" = TRUE"));
        bound(QStringLiteral("INSERT INTO \"security\" (\"username\", \"password\", \"rights\", \"alias\") "
                             "VALUES (?, ?, ?, ?)"),
              {QStringLiteral("tester"), mdlZLCommon::Scramble(QStringLiteral("pw")), rights, alias});
        expectLogin();
    }
    // The next road's login dialog: the account of loginAs.
    void expectLogin()
    {
        prompt->onWindow(QStringLiteral("frmLogin"), [](QWidget& w) {
            auto& login = static_cast<zladmin::frmLogin&>(w);
            login.txtUsername.clear();
            QTest::keyClicks(&login.txtUsername, QStringLiteral("tester"));
            QTest::keyClicks(&login.txtPassword, QStringLiteral("pw"));
            QTest::keyClick(&login.txtPassword, Qt::Key_Return);
        });
    }

    // Runs the road to the main window and waits for the full load.
    void start()
    {
        ASSERT_EQ(runRoad(), -1);
        form = zladmin::MainWindow()->tree();
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(waitFor([&] { return form->FillMode != 0; })) << "the full load did not run";
    }
    // Starts the fill timer as another unit would and waits for its pass.
    void refreshPass()
    {
        const int before = form->FillMode;
        form->fill_tree.start();
        ASSERT_TRUE(waitFor([&] { return form->FillMode != before; })) << "no pass ran";
    }

    QStringList childTexts(const QString& key) const
    {
        QStringList texts;
        for (const QString& child : form->tree.ChildKeys(key))
            texts << form->tree.Text(child);
        return texts;
    }

    zladmin::treeform* form = nullptr;
};

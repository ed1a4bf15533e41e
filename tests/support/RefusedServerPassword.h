// A server database whose password is missing, as a start-up road meets it:
// the connection file rewritten without its password and libpq kept from
// any password file, so the server refuses the login (3031). The password
// file setting comes back when the object goes.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

class RefusedServerPassword {
public:
    // connFile: the database folder's SqlServerConnectionString.txt;
    // noPassFile: a path where no password file is.
    RefusedServerPassword(const QString& connFile, const QString& noPassFile) : passFile_(qgetenv("PGPASSFILE"))
    {
        QFile file(connFile);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << connFile.toStdString();
        QString text = QString::fromUtf8(file.readAll());
        file.close();
        const qsizetype length = text.size();
        text.remove(QRegularExpression(QStringLiteral("\\bpassword=\\S*")));
        EXPECT_LT(text.size(), length) << "the connection text held no password";
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << connFile.toStdString();
        file.write(text.toUtf8());
        file.close();
        qputenv("PGPASSFILE", noPassFile.toUtf8());
    }
    ~RefusedServerPassword()
    {
        if (passFile_.isNull())
            qunsetenv("PGPASSFILE");
        else
            qputenv("PGPASSFILE", passFile_);
    }
    RefusedServerPassword(const RefusedServerPassword&) = delete;
    RefusedServerPassword& operator=(const RefusedServerPassword&) = delete;

private:
    QByteArray passFile_;
};

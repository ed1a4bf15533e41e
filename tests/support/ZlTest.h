// Test fixture: every test gets a fresh, short ZEPHLINK_HOME and HOME, fresh
// process-wide values, and the folders a first run would create. Helpers
// find the built programs and run them.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class ZlTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The test's own folder ($ZEPHLINK_HOME), ending without "/".
    QString home() const;
    QString path(const QString& relative) const;  // home() + "/" + relative

    static QString binDir();  // folder of the built programs
    static QString program(const QString& name);

    struct RunResult {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    // Runs a built program with the test's environment; waits at most timeoutMs.
    RunResult run(const QString& name, const QStringList& args, int timeoutMs = 30000) const;
    QProcessEnvironment environment() const;

    static void writeFile(const QString& file, const QByteArray& data);
    static QByteArray readFile(const QString& file);

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QByteArray oldHome_;
    QByteArray oldZlHome_;
};

// The site's CA file every TLS road trusts beside the system's: taken only
// as a closed file of root's or ours in folders closed likewise, its bytes
// handed over; what another account could have written is passed over with
// its line, as a file that is not there.
#include "support/FixtureModes.h"
#include "support/Plantings.h"
#include "support/TestPki.h"
#include "support/ZlTest.h"

#include "shared/net/TlsTrust.h"

#include <QFile>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class TlsTrustTest : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        ASSERT_TRUE(FixtureModes::Folder(path(QStringLiteral("pki"))));
        ASSERT_TRUE(TestPki::makeServerCertificate(path(QStringLiteral("pki/"))));
        pem = readFile(path(QStringLiteral("pki/ca.pem")));
        ASSERT_FALSE(pem.isEmpty());
    }
    QByteArray pem;
};

TEST_F(TlsTrustTest, OnlyAClosedFileOfRootsOrOursInClosedFoldersIsTrusted)
{
    const QString ca = path(QStringLiteral("trust/ca.pem"));
    QString line;
    EXPECT_TRUE(TlsTrust::CaCertificates(ca, &line).isEmpty()) << "missing";
    EXPECT_TRUE(line.isEmpty());

    for (const Plantings::Planting& p : Plantings::All()) {
        SCOPED_TRACE(p.what);
        ASSERT_TRUE(Plantings::Remove(ca));
        ASSERT_TRUE(p.plant(ca, pem));
        EXPECT_TRUE(TlsTrust::CaCertificates(ca, &line).isEmpty());
        EXPECT_TRUE(line.startsWith(Plantings::Line(p, ca))) << line.toStdString();
    }
    ASSERT_TRUE(Plantings::Remove(ca));

    writeFile(ca, pem);
    EXPECT_EQ(TlsTrust::CaCertificates(ca, &line).size(), 1);
    EXPECT_TRUE(line.isEmpty()) << line.toStdString();

    // The operator's own link (as update-ca-certificates leaves one) is
    // followed to a file the rule takes.
    const QString linked = path(QStringLiteral("trust/linked.pem"));
    ASSERT_EQ(::symlink(QFile::encodeName(ca).constData(), QFile::encodeName(linked).constData()), 0);
    EXPECT_EQ(TlsTrust::CaCertificates(linked, &line).size(), 1);

    // A folder above it the group may write: whoever is in it could swap
    // the file.
    ASSERT_EQ(::chmod(QFile::encodeName(path(QStringLiteral("trust"))).constData(), 0775), 0);
    EXPECT_TRUE(TlsTrust::CaCertificates(ca, &line).isEmpty());
    EXPECT_TRUE(line.startsWith(QStringLiteral("Folder is writable by its group - not used: ") + path(QStringLiteral("trust/"))))
        << line.toStdString();
    // Named as a file refused is: its owner, its mode and the fix.
    const QString owner = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    EXPECT_TRUE(line.contains(QStringLiteral(" (owner ") + owner + QStringLiteral(", mode 0775; fix: chmod g-w,o-w ") +
                              path(QStringLiteral("trust"))))
        << line.toStdString();
    EXPECT_TRUE(line.endsWith(QLatin1Char(')'))) << line.toStdString();
    EXPECT_TRUE(TlsTrust::CaCertificates(linked, &line).isEmpty());
    ASSERT_EQ(::chmod(QFile::encodeName(path(QStringLiteral("trust"))).constData(), 0755), 0);

    // A link of ours to a file in a folder others may write: what it names
    // is judged where it is.
    ASSERT_TRUE(FixtureModes::Folder(path(QStringLiteral("open"))));
    writeFile(path(QStringLiteral("open/ca.pem")), pem);
    ASSERT_EQ(::chmod(QFile::encodeName(path(QStringLiteral("open"))).constData(), 0777), 0);
    const QString out = path(QStringLiteral("trust/out.pem"));
    ASSERT_EQ(::symlink(QFile::encodeName(path(QStringLiteral("open/ca.pem"))).constData(), QFile::encodeName(out).constData()),
              0);
    EXPECT_TRUE(TlsTrust::CaCertificates(out, &line).isEmpty());
    EXPECT_FALSE(line.isEmpty());
}

}  // namespace

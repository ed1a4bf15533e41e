// The modem scan on ptys, opened through the tree on both engines: Hayes
// doubles answering in words, in digits, with the parity bit set and in two
// pieces are found; a silent line and ports whose devices are missing are
// not; a second press during the scan does nothing; and a page closed
// mid-scan stops it with no port left open, while the next page scans anew.
#include "admin/PanelFixture.h"

#include "admin/tools/frmModemScan.h"
#include "support/HayesPeer.h"

#include <QDir>
#include <QFileInfo>

#include <pty.h>
#include <unistd.h>

namespace {

using namespace mdlZLAdmin;
using zladmin::MainWindow;
using zladmin::frmModemScan;

class ModemScan : public PanelFixture {
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        if (HasFatalFailure())
            return;
        user(QStringLiteral("someone"), 'r');
        for (int n = 1; n <= 16; ++n)
            mapPort(n, path(QStringLiteral("missing%1").arg(n)));
        start();
    }
    void TearDown() override
    {
        if (silentMaster >= 0)
            ::close(silentMaster);
        PanelFixture::TearDown();
    }
    void mapPort(int n, const QString& device)
    {
        setRegistry(mdlZLRegistry::PortsKey, QStringLiteral("COM%1").arg(n), device);
    }
    // A Hayes double as COMn, with its options.
    void modem(int n, const QStringList& extra)
    {
        auto peer = std::make_unique<HayesPeer>();
        const QString line = path(QStringLiteral("com%1").arg(n));
        ASSERT_TRUE(peer->start(binDir() + QStringLiteral("/../peers-bin/hayes"), line,
                                path(QStringLiteral("journal%1.txt").arg(n)), extra));
        mapPort(n, line);
        devices << QFileInfo(line).canonicalFilePath();
        peers[n] = std::move(peer);
    }
    // A pty nobody answers on, as COMn.
    void silent(int n)
    {
        int slave = -1;
        char name[128] = {};
        ASSERT_EQ(::openpty(&silentMaster, &slave, name, nullptr, nullptr), 0);
        ::close(slave);
        mapPort(n, QString::fromLatin1(name));
        devices << QString::fromLatin1(name);
    }
    // The mapped devices this process holds open now.
    QStringList held() const
    {
        QStringList open;
        for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System))
            if (devices.contains(fd.symLinkTarget()))
                open << fd.symLinkTarget();
        return open;
    }
    static QString ticks(const frmModemScan& page)
    {
        QStringList on;
        for (int i = 0; i < 16; ++i)
            if (page.chkCom[i].isChecked())
                on << QString::number(i + 1);
        return on.join(QLatin1Char(','));
    }

    std::map<int, std::unique_ptr<HayesPeer>> peers;
    QStringList devices;
    int silentMaster = -1;
};

TEST_P(ModemScan, FindsTheModemsThatAnswer)
{
    modem(3, {});
    modem(4, {QStringLiteral("--numeric")});
    modem(6, {QStringLiteral("--parity-bit")});
    modem(8, {QStringLiteral("--split")});
    silent(5);
    frmModemScan* page = open<frmModemScan>(QStringLiteral("Program\\Tools\\Serial Port Scan"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->findChild<QCheckBox*>(QStringLiteral("ChkCom13")), &page->chkCom[12]);

    // A press while the scan runs is ignored; the first hit is the moment.
    int pressesDuringScan = 0;
    QObject::connect(&page->chkCom[2], &QCheckBox::toggled, page, [&](bool on) {
        if (!on)
            return;
        ++pressesDuringScan;
        QTest::mouseClick(&page->btnScan, Qt::LeftButton);
    });
    QTest::mouseClick(&page->btnScan, Qt::LeftButton);
    EXPECT_EQ(pressesDuringScan, 1);
    EXPECT_FALSE(page->Busy());
    EXPECT_EQ(ticks(*page), QStringLiteral("3,4,6,8"));
    for (const QCheckBox& box : page->chkCom)
        EXPECT_TRUE(box.isEnabled()) << box.objectName().toStdString();
    EXPECT_EQ(peers[3]->texts(QStringLiteral("command")), QStringList{"AT"});
    EXPECT_TRUE(held().isEmpty());
    screenshot(MainWindow(), QStringLiteral("frmModemScan"));
}

TEST_P(ModemScan, ClosingThePageMidScanStopsIt)
{
    modem(3, {});
    modem(4, {});
    frmModemScan* page = open<frmModemScan>(QStringLiteral("Program\\Tools\\Serial Port Scan"));
    ASSERT_NE(page, nullptr);
    QObject::connect(&page->chkCom[2], &QCheckBox::toggled, page, [&](bool on) {
        if (on)
            open<ZlForm>(QStringLiteral("Program\\Tools\\DNS Lookup"));
    });
    QTest::mouseClick(&page->btnScan, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CurrentPanelName, QStringLiteral("frmDnsLookup"));
    EXPECT_TRUE(held().isEmpty());
    EXPECT_TRUE(peers[4]->texts(QStringLiteral("command")).isEmpty()) << "a port after the stop was probed";

    page = open<frmModemScan>(QStringLiteral("Program\\Tools\\Serial Port Scan"), true);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->Busy());
    QTest::mouseClick(&page->btnScan, Qt::LeftButton);
    EXPECT_EQ(ticks(*page), QStringLiteral("3,4"));
}

ZL_DB_ENGINES(ModemScan);

}  // namespace

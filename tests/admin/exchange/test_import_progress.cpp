// The wait window during a large carriers import on both engines: rising
// "Importing Carrier:N" texts painted at most every 100 ms, the last count
// always shown, then the window hidden; one screenshot of it.
#include "ExchangeFixture.h"

#include "admin/exchange/CarriersFile.h"

using namespace zladmin;

namespace {

class ImportProgress : public ExchangeFixture {};

TEST_P(ImportProgress, RisingTextsAtMostEvery100ms)
{
    constexpr int kRows = 20000;
    QByteArray data = "1000\r\n";
    for (int i = 0; i < kRows; ++i)
        data += QString("\"c%1\",\"\",\"\",0,\"\",\"\",\"\",#FALSE#,\"tap\",0,\"\",0,#FALSE#,\"\",100\r\n")
                    .arg(i, 6, 10, QChar('0'))
                    .toLatin1();
    writeFile(file("carriers.csv"), data);
    mdlZLAdmin::ImportOption = 1;
    bool shot = false;
    shell.onWait = [&](const QString& text) {
        if (!shot && text.startsWith("Importing Carrier:")) {
            shot = true;
            AdminFixture::screenshot(MainWindow(), "frmMDIWait-import");
        }
    };
    QString f = folder();
    import_carriers(f);
    EXPECT_EQ(ExchangeSummary, QString("%1 Carrier records imported\r\n").arg(kRows));

    QList<int> counts;
    QList<qint64> times;
    for (int i = 0; i < shell.waits.size(); ++i)
        if (shell.waits[i].startsWith("Importing Carrier:")) {
            counts << shell.waits[i].mid(18).toInt();
            times << shell.times[i];
        }
    ASSERT_GE(counts.size(), 2);
    EXPECT_EQ(counts.last(), kRows);
    for (int i = 1; i < counts.size(); ++i) {
        EXPECT_GT(counts[i], counts[i - 1]);
        // The last count is shown at once; the others wait their turn.
        if (i < counts.size() - 1) {
            EXPECT_GE(times[i] - times[i - 1], 100) << i;
        }
    }
    // Painted far fewer times than there are rows.
    EXPECT_LT(counts.size(), kRows / 10);
    EXPECT_GE(shell.hides, 1);
    EXPECT_TRUE(shot);
}

}  // namespace

ZL_DB_ENGINES(ImportProgress);

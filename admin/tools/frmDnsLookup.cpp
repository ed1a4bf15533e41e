#include "admin/tools/frmDnsLookup.h"

#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "admin/tools/ToolSettings.h"
#include "database/TemplateChain.h"
#include "shared/db/RecordSet.h"
#include "shared/db/TemplateSettings.h"
#include "shared/log/ErrorGuard.h"
#include "shared/net/mdlZLCommonNet.h"
#include "shared/process/DataWait.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>
#include <QNetworkInterface>

#include <cmath>

namespace zladmin {

namespace {

const QString CrLf = QStringLiteral("\r\n");

// A step that fails is passed over: the tool reports nothing.
template <class Step>
void PassOver(Step&& step)
{
    try {
        step();
    } catch (const ZlError&) {
    }
}

}  // namespace

frmDnsLookup::frmDnsLookup(QWidget* parent) : ZlForm(QStringLiteral("frmDnsLookup"), parent)
{
    setWindowTitle(QStringLiteral("DNS Lookup"));
    lblDnsServer.setText(QStringLiteral("DNS Server"));
    lblDomain.setText(QStringLiteral("Domain"));
    edtDnsServer.setObjectName(QStringLiteral("edtDnsServer"));
    edtDomain.setObjectName(QStringLiteral("edtDomain"));
    txtLog.setObjectName(QStringLiteral("txtLog"));
    txtLog.setReadOnly(true);
    btnLookup.setObjectName(QStringLiteral("btnLookup"));
    btnLookup.setText(QStringLiteral("Lookup"));
    btnClipboard.setObjectName(QStringLiteral("btnClipboard"));
    btnClipboard.setText(QStringLiteral("Clipboard"));
    for (QWidget* w : std::initializer_list<QWidget*>{&lblDnsServer, &lblDomain, &edtDnsServer, &edtDomain, &txtLog,
                                                       &btnLookup, &btnClipboard})
        w->setParent(this);
    btnLookup.adjustSize();
    btnClipboard.adjustSize();
    setDefaultButton(&btnLookup);
    connect(&btnLookup, &QPushButton::clicked, this, &frmDnsLookup::btnLookup_Click);
    connect(&btnClipboard, &QPushButton::clicked, this, &frmDnsLookup::btnClipboard_Click);
    DNSControl.Answer = [this](qint16 type, const QString& data) { DNSControl_Answer(type, data); };
    DNSControl.QueryFinished = [this] { DNSControl_QueryFinished(); };
    resize(ZlTwips::Size(5200, 3000));
}

void frmDnsLookup::ResizeForm()
{
    using ZlTwips::FromPixels;
    using ZlTwips::FromPixelsY;
    using ZlTwips::ToPixels;
    tadmin* main = MainWindow();
    treeform* tree = main ? main->tree() : nullptr;
    if (!tree)
        return;
    const qint32 top = FromPixelsY(tree->y() + tree->tree.y());
    const qint32 left = FromPixels(tree->x() + tree->tree.x() + tree->tree.width()) + 200;
    const qint32 width = std::max(main->TwipsWidth() - left - 400, 5200);
    const qint32 height = std::max(FromPixelsY(tree->tree.height()), 3000);
    setGeometry(ZlTwips::Rect(left, top, width, height));
    const int row = edtDomain.sizeHint().height() + ZlTwips::ToPixelsY(60);
    // The boxes start 1080 twips in, or further when the font's labels need it.
    const qint32 boxLeft = std::max<qint32>(
        1080, FromPixels(std::max(lblDnsServer.sizeHint().width(), lblDomain.sizeHint().width())) + 80);
    lblDnsServer.setGeometry(0, 0, ToPixels(boxLeft - 80), row);
    edtDnsServer.setGeometry(ToPixels(boxLeft), 0, ToPixels(2400), edtDnsServer.sizeHint().height());
    lblDomain.setGeometry(0, row, ToPixels(boxLeft - 80), row);
    edtDomain.setGeometry(ToPixels(boxLeft), row, ToPixels(width - boxLeft), edtDomain.sizeHint().height());
    txtLog.setGeometry(0, 2 * row, ToPixels(width), ZlTwips::ToPixelsY(height - 1550));
    const qint32 buttonsTop = FromPixelsY(txtLog.y() + txtLog.height()) + 200;
    const qint32 half = static_cast<qint32>(std::lround(double(FromPixels(txtLog.width())))) / 2;
    const auto centred = [&](QPushButton& button, qint32 offset) {
        const qint32 w = static_cast<qint32>(std::lround(double(FromPixels(button.width()))));
        button.move(ZlTwips::Point(offset + (half - w) / 2, buttonsTop));
    };
    centred(btnLookup, 0);
    centred(btnClipboard, half);
}

void frmDnsLookup::Load()
{
    using namespace mdlZLAdmin;
    ResetErrorCounters();
    PassOver([&] { ResizeForm(); });
    PassOver([&] {
        TemplateSettings rec;
        mdlDatabase::DefaultTemplateSettings(rec);
        rec.Station = 0;
        mdlDatabase::LoadTemplateChain(rec, *AdminDb);
        edtDomain.setText(rec.InternetDomain.Value);
    });
    PassOver([&] {
        auto rs = AdminDb->OpenRecordset(QStringLiteral("SELECT \"dns1\" FROM \"settings\""));
        const QString dns1 = rs->Eof() ? QString() : rs->Fields(0).toText();
        if (dns1 == QLatin1String("0.0.0.0")) {
            QString primary, secondary;
            GetDnsServers(primary, secondary);
            edtDnsServer.setText(primary);
        } else {
            edtDnsServer.setText(dns1);
        }
    });
}

QString frmDnsLookup::LocalAddress()
{
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        if (!(nic.flags() & QNetworkInterface::IsUp) || (nic.flags() & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : nic.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.ip().isLoopback())
                return entry.ip().toString();
    }
    return QString();
}

void frmDnsLookup::Append(const QString& text)
{
    log_ += text;
    QString shown = log_;
    txtLog.setPlainText(shown.replace(CrLf, QStringLiteral("\n")));
}

void frmDnsLookup::DNSControl_Answer(qint16 recordType, const QString& data)
{
    if (recordType == 1 && externalPending_) {
        Append(QStringLiteral("External IP Address: ") + data + CrLf);
        externalPending_ = false;
    } else if (recordType == 1 || recordType == 15 || recordType == 16) {
        Append(data + CrLf);
    }
}

void frmDnsLookup::DNSControl_QueryFinished()
{
    queryFinished_ = true;
    if (!externalPending_)
        Append(CrLf);
}

void frmDnsLookup::Ask(qint16 type, const QString& name, const QString& server, const QString& timeoutLine)
{
    queryFinished_ = false;
    DNSControl.QueryType = type;
    DNSControl.TimeoutSeconds = QueryWaitSeconds;
    DNSControl.QueryAsync(name, server);
    const QPointer<frmDnsLookup> self(this);
    DataWait::For(WaitClock::Real(), qint64(QueryWaitSeconds) * 1000, [&] { return !self || queryFinished_; });
    if (!self || queryFinished_)
        return;
    // A late answer must not land in the next query's lines.
    DNSControl.Cancel();
    Append(timeoutLine + CrLf + CrLf);
}

void frmDnsLookup::btnLookup_Click()
{
    const QPointer<frmDnsLookup> self(this);
    btnLookup.setEnabled(false);
    log_.clear();
    txtLog.clear();
    QCoreApplication::processEvents();
    Append(QStringLiteral("Internal IP Address: ") + LocalAddress() + CrLf);
    externalPending_ = true;
    QString resolver;
    quint16 port = 53;
    ResolverEndpoint(resolver, port);
    const QString address = resolver.isEmpty() ? QString() : mdlZLCommon::GetIPAddress(resolver);
    const QString myAddress = TestEndpoint("Test_DNS_MyAddress");
    Ask(1, address.isEmpty() ? QString() : myAddress, address + QLatin1Char(':') + QString::number(port),
        QStringLiteral("No A Record found"));
    if (!self)
        return;
    if (externalPending_) {
        Append(QStringLiteral("External IP Address: Not available - port 53 blocked?") + CrLf + CrLf);
        externalPending_ = false;
    }
    const struct {
        qint16 type;
        const char* heading;
        const char* timeoutLine;
    } queries[] = {{1, "A Record(s):", "No A Record found"},
                   {16, "TXT(SPF) Record(s):", "No TXT(SPF) Record found"},
                   {15, "MX Record(s):", "No MX Record found"}};
    for (const auto& q : queries) {
        QCoreApplication::processEvents();
        if (!self)
            return;
        Append(QLatin1String(q.heading) + CrLf);
        Ask(q.type, edtDomain.text().trimmed(), edtDnsServer.text().trimmed(), QLatin1String(q.timeoutLine));
        if (!self)
            return;
    }
    Append(CrLf + QStringLiteral("DONE"));
    btnLookup.setEnabled(true);
    QCoreApplication::processEvents();
}

void frmDnsLookup::btnClipboard_Click()
{
    using namespace mdlZLAdmin;
    ResetErrorCounters();
    setCursor(Qt::WaitCursor);
    QCoreApplication::processEvents();
    setEnabled(false);
    ShowWait(QStringLiteral("Copying Log to Clipboard"));
    QCoreApplication::processEvents();
    Guarded("frmDnsLookup btnClipboard", [&] { Prompt().SetClipboardText(log_); });
    HideWait();
    setEnabled(true);
    unsetCursor();
}

}  // namespace zladmin

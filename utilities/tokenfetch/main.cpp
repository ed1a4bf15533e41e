// tokenfetch: fetches a cloud mailbox's OAuth tokens through the browser and
// gives the settings lines that a mail carrier's template needs.
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/net/TlsTrust.h"
#include "shared/registry/mdlZLRegistry.h"
#include "utilities/tokenfetch/frmO365Token.h"

#include <QApplication>
#include <QSslConfiguration>

#include <cstdio>

#include "shared/forms/ZlApplication.h"
#include "shared/process/ProgramUsage.h"

int main(int argc, char** argv)
{
    ZlStartProcess();
    ProgramUsage::AnswerNoArguments(argc, argv, QStringLiteral("usage: tokenfetch\nFetches a cloud mailbox's OAuth tokens through the browser (a desktop program).\n"));
    if (ZlRefusedForNoDisplay("tokenfetch: no display\n"))
        return 1;
    QApplication app(argc, argv);
    mdlZLCommon::ExportHomeFolder();
    // The system's CAs and the site's own file, as the mail code trusts them.
    const QString ca = mdlZLRegistry::QueryValueLM(mdlZLRegistry::ProductKey, QStringLiteral("TLS_CA_File"));
    if (!ca.isEmpty()) {
        // A desktop program: the file is taken as its user's or root's.
        QString refusal;
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(tls.caCertificates() + TlsTrust::CaCertificates(ca, &refusal));
        QSslConfiguration::setDefaultConfiguration(tls);
        if (!refusal.isEmpty())
            std::fprintf(stderr, "tokenfetch: %s\n", refusal.toLocal8Bit().constData());
    }
    frmO365Token form;
    form.show();
    return app.exec();
}

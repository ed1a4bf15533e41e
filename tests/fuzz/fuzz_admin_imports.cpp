// The administration program's imports of every kind over a throw-away
// SQLite database of the real schema: the input holds up to twelve files
// (each piece's first byte picks the file's name, the rest is the file) and
// the import option; every import of the settings tree then runs over the
// folder in the whole set's order, and the simplified recipients file is
// taken through its file dialog, with the recipients' pages served. No
// import lets an error out or falls into the common error handler, an
// import that found its file reports its count, and the database keeps its
// tables.
#include "FuzzAdmin.h"

#include "admin/exchange/CarriersFile.h"
#include "admin/exchange/ConnectorsFile.h"
#include "admin/exchange/ExchangeFrame.h"
#include "admin/exchange/GroupsFile.h"
#include "admin/exchange/MailboxesFile.h"
#include "admin/exchange/MessagesFile.h"
#include "admin/exchange/SecurityFile.h"
#include "admin/exchange/SettingsFile.h"
#include "admin/exchange/SmallFiles.h"
#include "admin/exchange/TemplatesFile.h"
#include "admin/exchange/UsersFile.h"
#include "admin/shell/mdlZLAdmin.h"

namespace {

const char* const kFiles[] = {
    "settings.csv",      "security.csv",           "connectors.csv",          "carriers.csv",
    "recipients.csv",    "group-headers.csv",      "group-members.csv",       "display-group-headers.csv",
    "display-group-members.csv", "messages.csv",   "advascii.csv",            "oncall.csv",
    "adhocmap.csv",      "mailboxes.csv",          "lookups.csv",             "global-template.csv",
    "interface-templates.csv", "connector-templates.csv", "carrier-templates.csv", "recipient-templates.csv",
    "simplerecipients.csv"};
constexpr int kFileCount = int(sizeof kFiles / sizeof kFiles[0]);

using Import = void (*)(QString&);
const Import kImports[] = {zladmin::import_settings,   zladmin::import_security,   zladmin::import_connectors,
                           zladmin::import_carriers,   zladmin::import_users,      zladmin::import_groups,
                           zladmin::import_display_groups, zladmin::import_messages, zladmin::import_asciitable,
                           zladmin::import_oncall,     zladmin::import_ahm,        zladmin::import_mailboxes,
                           zladmin::import_lookup,     zladmin::import_templates};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::FreshAdminDatabase();
    fuzz::WebFolder();
    const QString folder = fuzz::EmptyFolder(QStringLiteral("exchange"));

    fuzz::Input in(data, size);
    const int option = 1 + in.byte() % 2;  // 1 overwrite, 2 skip known keys
    for (int i = 0; i < 12 && !in.empty(); ++i) {
        const QByteArray piece = in.piece('\x01');
        if (!piece.isEmpty())
            fuzz::WriteFile(folder + QLatin1Char('/') + QLatin1String(kFiles[quint8(piece[0]) % kFileCount]),
                            piece.mid(1));
    }

    const QStringList tables = zladmin::ExchangeDb().Tables();
    try {
        zladmin::ExchangeSummary.clear();
        for (Import import : kImports) {
            mdlZLAdmin::ImportOption = option;
            QString f = folder;
            import(f);
        }
        fuzz::Prompts().openFile = folder + QStringLiteral("/simplerecipients.csv");
        zladmin::import_users_simple();
    } catch (...) {
        ZL_FUZZ_CHECK(!"an import let an error out");
    }
    for (const QString& line : zladmin::ExchangeSummary.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        ZL_FUZZ_CHECK(line.at(0).isDigit());
    ZL_FUZZ_CHECK(zladmin::ExchangeDb().Tables() == tables);
    mdlZLAdmin::AdminDb.reset();
    return 0;
}

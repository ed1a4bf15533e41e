#include "app/Reached.h"
#include "shared/files/OwnFolder.h"
// One level: a test calls Refresh, which calls Load, the site's function.
static bool Load(const QString& path)
{
    return OwnFolder::ReadOwnFile(path, OwnFolder::Rule::Owned, bytes);
}
void Refresh() { Load(QStringLiteral("a")); }
// Two levels and no test: Unreached calls Deeper, which calls Deepest.
static bool Deepest(const QString& path)
{
    return OwnFolder::ReadOwnFile(path, OwnFolder::Rule::Owned, bytes);
}
static bool Deeper() { return Deepest(QStringLiteral("b")); }
void Unreached() { Deeper(); }

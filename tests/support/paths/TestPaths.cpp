/*
 * Returns three folders that build macros fix when this source is compiled.
 */
#include "support/paths/TestPaths.h"

namespace ZlTestPaths {

QString SourceDir() { return QStringLiteral(ZL_SOURCE_DIR); }
QString BinDir() { return QStringLiteral(ZL_BIN_DIR); }
QString PgStateDir() { return QStringLiteral(ZL_PG_STATE_DIR); }

}  // namespace ZlTestPaths

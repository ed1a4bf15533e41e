// Where the tests and benchmarks find the source tree, the program folder
// and the throw-away PostgreSQL cluster's state, as the build configured
// them. The paths are compiled into TestPaths.cpp alone, so that every other
// test object is the same in every clone and the compiler cache serves a
// second clone, a worktree or CI's checkout from the first one's compiles.
#pragma once
#include <QString>

namespace ZlTestPaths {

QString SourceDir();   // the source root, without a final "/"
QString BinDir();      // <build>/bin, the program folder
QString PgStateDir();  // <build>/pg, the throw-away cluster's state

}  // namespace ZlTestPaths

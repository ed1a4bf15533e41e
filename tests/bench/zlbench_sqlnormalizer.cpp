// How long the SQL normaliser takes on deeply nested calls that it cannot
// translate (an IIf or DateAdd with the wrong arguments, each inside the
// next): prints the time per depth against the limit of 0.1 s for the
// deepest, with the tokenizer's own time for the same text for scale.
#include "bench/BenchSmoke.h"
#include "shared/db/SqlNormalizer.h"

#include <QElapsedTimer>

#include <cstdio>

namespace {

// SELECT head head ... x ) ) ...: each level a call around the next.
QString nested(const QString& head, int depth)
{
    QString sql = QStringLiteral("SELECT ");
    for (int i = 0; i < depth; ++i)
        sql += head;
    sql += QLatin1Char('x');
    for (int i = 0; i < depth; ++i)
        sql += QLatin1Char(')');
    return sql;
}

}  // namespace

int main(int argc, char** argv)
{
    const int deepest = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    double last = 0;
    for (const char* call : {"iif(", "DateAdd(\"d\", 1, 2, ", "iif(x, y, z) + iif("}) {
        for (int depth = 10; depth <= deepest; depth *= 2) {
            const QString sql = nested(QString::fromLatin1(call), depth);
            QElapsedTimer t;
            t.start();
            const QString out = SqlNormalizer::Normalize(sql, SqlEngine::Postgres);
            const double seconds = t.nsecsElapsed() / 1e9;
            t.restart();
            const auto tokens = SqlNormalizer::Tokenize(sql);
            const double tokenize = t.nsecsElapsed() / 1e9;
            std::printf("%-24s depth %4d (%5lld characters): %.4f s, tokenize alone %.5f s\n", call, depth,
                        qint64(sql.size()), seconds, tokenize);
            last = qMax(last, seconds);
            if (out.isEmpty() || tokens.isEmpty())
                return 1;
        }
    }
    std::printf("slowest: %.4f s (limit 0.1 s)\n", last);
    return BenchSmoke::Limit(last < 0.1) ? 0 : 1;
}

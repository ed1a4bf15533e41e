// How long the settings store takes to read a key with many values: parses a
// file of one key with 20,000 values (the size of a large recipient list) and
// prints the time against the limit of one second, with a plain hash insert
// of the same folded names measured in the same run for scale.
#include "bench/BenchSmoke.h"
#include "shared/registry/Registry.h"

#include <QElapsedTimer>
#include <QHash>

#include <cstdio>

int main()
{
    const int values = BenchSmoke::Size(20000, 2000);
    QByteArray file = "Windows Registry Editor Version 5.00\n\n[SOFTWARE\\Tessarin\\Zephlink\\Transfer\\Recipients]\n";
    QStringList names;
    for (int i = 0; i < values; ++i) {
        names << QStringLiteral("Recipient%1").arg(i);
        file += "\"Recipient" + QByteArray::number(i) + "\"=dword:00000000\n";
    }

    QElapsedTimer t;
    t.start();
    RegTree tree;
    const bool ok = tree.parse(file);
    const double parseSeconds = t.nsecsElapsed() / 1e9;
    const RegTree::Key* key = tree.key(QStringLiteral("SOFTWARE\\Tessarin\\Zephlink\\Transfer\\Recipients"));
    if (!ok || !key || key->values.size() != values) {
        std::printf("registry parse failed\n");
        return 1;
    }

    t.restart();
    QHash<QString, int> plain;
    for (int i = 0; i < values; ++i)
        plain.insert(RegTree::fold(names[i]), i);
    const double plainSeconds = t.nsecsElapsed() / 1e9;

    t.restart();
    const QByteArray written = tree.serialize();
    const double writeSeconds = t.nsecsElapsed() / 1e9;

    std::printf("registry: %d values in one key (%lld bytes)\n", values, qint64(file.size()));
    std::printf("  parse:     %.3f s (limit 1 s: %.1f%% of it)\n", parseSeconds, parseSeconds * 100.0);
    std::printf("  serialize: %.3f s\n", writeSeconds);
    std::printf("  plain folded hash insert of the names: %.3f s (parse / plain = %.1f)\n", plainSeconds,
                parseSeconds / plainSeconds);
    return BenchSmoke::Limit(parseSeconds < 1.0) && written.size() > 0 ? 0 : 1;
}

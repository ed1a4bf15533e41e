// README.md's shell and configuration blocks as the tests run them: the
// lines between its marker comments "<!-- <what>: begin -->" and
// "<!-- <what>: end -->", so that a test runs what a reader copies.
#pragma once

#include "support/paths/TestPaths.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>

// The lines between README's marker comments "<!-- <what>: begin -->" and
// "<!-- <what>: end -->", without the code block's indent; empty when the
// markers are not found.
inline QStringList readmeBlock(const QString& what)
{
    const QString begin = QStringLiteral("<!-- ") + what + QStringLiteral(": begin -->");
    const QString end = QStringLiteral("<!-- ") + what + QStringLiteral(": end -->");
    QFile readme(ZlTestPaths::SourceDir() + QStringLiteral("/README.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    QStringList block;
    bool inside = false;
    for (const QString& line : QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n'))) {
        if (line.contains(begin)) {
            inside = true;
        } else if (line.contains(end)) {
            if (!inside)
                return {};
            qsizetype indent = -1;
            for (const QString& l : block)
                if (!l.trimmed().isEmpty()) {
                    const qsizetype lead = l.size() - QString(l).remove(QRegularExpression(QStringLiteral("^ +"))).size();
                    indent = indent < 0 ? lead : std::min(indent, lead);
                }
            for (QString& l : block)
                l = l.mid(std::max<qsizetype>(indent, 0));
            return block;
        } else if (inside) {
            block << line;
        }
    }
    return {};
}


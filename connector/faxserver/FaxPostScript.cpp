#include "connector/faxserver/FaxPostScript.h"

#include "shared/text/Cp1252.h"
#include "shared/text/ZlText.h"

#include <QList>
#include <QStringList>

namespace FaxPostScript {

namespace {

// The glyphs of Windows-1252 where the font's Latin-1 encoding differs:
// straight quote, hyphen and grave, and the 0x80 to 0x9F block.
const char* const kProlog =
    "/ZLEncoding ISOLatin1Encoding 256 array copy def\n"
    "ZLEncoding 39 /quotesingle put ZLEncoding 45 /hyphen put ZLEncoding 96 /grave put\n"
    "128 [/Euro /.notdef /quotesinglbase /florin /quotedblbase /ellipsis /dagger /daggerdbl\n"
    " /circumflex /perthousand /Scaron /guilsinglleft /OE /.notdef /Zcaron /.notdef\n"
    " /.notdef /quoteleft /quoteright /quotedblleft /quotedblright /bullet /endash /emdash\n"
    " /tilde /trademark /scaron /guilsinglright /oe /.notdef /zcaron /Ydieresis]\n"
    "{ZLEncoding 2 index 3 -1 roll put 1 add} forall pop\n"
    "/Courier findfont dup length dict begin\n"
    " {1 index /FID ne {def} {pop pop} ifelse} forall\n"
    " /Encoding ZLEncoding def\n"
    " currentdict end /ZLCourier exch definefont pop\n"
    "/L {50 exch moveto show} bind def\n";

constexpr int kTop = 792;  // first baseline, 50 points below the top of A4
constexpr int kLeading = 12;

// A PostScript string of the line's Windows-1252 bytes.
QByteArray literal(const QString& line)
{
    QByteArray out = "(";
    for (const char ch : Cp1252::fromUnicode(line)) {
        const unsigned char b = static_cast<unsigned char>(ch);
        if (b == '(' || b == ')' || b == '\\') {
            out += '\\';
            out += char(b);
        } else if (b < 32 || b > 126) {
            out += '\\';
            out += char('0' + (b >> 6));
            out += char('0' + ((b >> 3) & 7));
            out += char('0' + (b & 7));
        } else {
            out += char(b);
        }
    }
    return out + ")";
}

// The text's pages, each a list of lines that fit the width.
QList<QStringList> paginate(const QString& text)
{
    QString flat = text;
    flat.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    flat.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QList<QStringList> pages;
    for (const QString& sheet : flat.split(QLatin1Char('\f'))) {
        pages.append(QStringList());
        for (const QString& raw : sheet.split(QLatin1Char('\n'))) {
            // A column holds one byte of the code page: one character as the
            // shared cut counts it (a character pair is one "?"), and a wrap
            // never splits what a reader sees as one character.
            QString line;
            qsizetype column = 0;
            for (qsizetype i = 0; i < raw.size(); ++i) {
                const QChar c = raw.at(i);
                if (c == u'\t') {
                    const qsizetype blanks = 8 - column % 8;
                    line += QString(blanks, QLatin1Char(' '));
                    column += blanks;
                    continue;
                }
                line += c;
                if (!(c.isLowSurrogate() && i > 0 && raw.at(i - 1).isHighSurrogate()))
                    ++column;
            }
            QStringView rest(line);
            do {
                if (pages.last().size() == LinesPerPage)
                    pages.append(QStringList());
                const qsizetype keep = ZlText::CharsLength(rest, Columns);
                pages.last() << rest.left(keep).toString();
                rest = rest.mid(keep);
            } while (!rest.isEmpty());
        }
    }
    return pages;
}

}  // namespace

QByteArray FromText(const QString& text)
{
    const QList<QStringList> pages = paginate(text);
    QByteArray out;
    out += "%!PS-Adobe-3.0\n%%Creator: Zephlink\n%%BoundingBox: 0 0 595 842\n";
    out += "%%DocumentMedia: A4 595 842 0 () ()\n%%Pages: " + QByteArray::number(pages.size()) + "\n";
    out += "%%EndComments\n%%BeginProlog\n";
    out += kProlog;
    out += "%%EndProlog\n";
    for (int p = 0; p < pages.size(); ++p) {
        const QByteArray n = QByteArray::number(p + 1);
        out += "%%Page: " + n + " " + n + "\n/ZLCourier 10 selectfont\n";
        int y = kTop;
        for (const QString& line : pages.at(p)) {
            if (!line.trimmed().isEmpty())
                out += literal(line) + " " + QByteArray::number(y) + " L\n";
            y -= kLeading;
        }
        out += "showpage\n";
    }
    out += "%%Trailer\n%%EOF\n";
    return out;
}

}  // namespace FaxPostScript

// The fax page of a text: PostScript (DSC) of A4 pages in 10-point Courier
// with the Windows-1252 characters as their glyphs, which the fax server
// turns into its fax pages. Lines longer than a page is wide wrap, tabs go
// to the next eighth column, a form feed starts a new page; an empty text
// is one empty page. Pure; it does not fail.
#pragma once

#include <QByteArray>
#include <QString>

namespace FaxPostScript {

constexpr int Columns = 82;
constexpr int LinesPerPage = 62;

QByteArray FromText(const QString& text);

}  // namespace FaxPostScript

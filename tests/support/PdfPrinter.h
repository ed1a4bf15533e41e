// The print road's peers in the tests: an answer to the print dialog
// ("comdial_printer") that leaves Qt's PDF printer writing a file, and the
// poppler tools that read the PDF back (pdftotext's text, with -layout or
// -bbox, and pdfinfo's page count). A tool that fails gives "" or -1.
#pragma once

#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace PdfPrinter {

// Accepts the print dialog with the PDF printer set up; done() rather than
// accept(), which would take the dialog's own widgets over the settings.
inline std::function<void(QWidget&)> Accept(const QString& file,
                                            QPageLayout::Orientation orientation = QPageLayout::Portrait,
                                            QPageSize::PageSizeId paper = QPageSize::Letter)
{
    return [=](QWidget& w) {
        auto& dialog = static_cast<QPrintDialog&>(w);
        QPrinter* p = dialog.printer();
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(file);
        p->setPageSize(QPageSize(paper));
        p->setPageOrientation(orientation);
        dialog.done(QDialog::Accepted);
    };
}

inline QString Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of the PDF; extra arguments before the file ("-layout", "-bbox").
inline QString Text(const QString& pdf, const QStringList& options = {})
{
    return Run(QStringLiteral("pdftotext"), options + QStringList{pdf, QStringLiteral("-")});
}

inline int Pages(const QString& pdf)
{
    const QString info = Run(QStringLiteral("pdfinfo"), {pdf});
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The page size pdfinfo reports, in points ("612 x 792").
inline QString PageSizeText(const QString& pdf)
{
    const QString info = Run(QStringLiteral("pdfinfo"), {pdf});
    const auto m = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+ x [\\d.]+)")).match(info);
    return m.hasMatch() ? m.captured(1) : QString();
}

struct Word {
    double xMin, yMin, xMax, yMax;
    int page;
    QString text;
};
// Every word with its box in points (pdftotext -bbox), pages from 1.
inline QList<Word> Words(const QString& pdf)
{
    QList<Word> words;
    const QString html = Text(pdf, {QStringLiteral("-bbox")});
    static const QRegularExpression page(QStringLiteral("<page "));
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    int pageNo = 0;
    for (const QString& line : html.split(QLatin1Char('\n'))) {
        if (line.contains(page))
            ++pageNo;
        const auto m = word.match(line);
        if (m.hasMatch())
            words << Word{m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                          m.captured(4).toDouble(), pageNo, m.captured(5)};
    }
    return words;
}

}  // namespace PdfPrinter

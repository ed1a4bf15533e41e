// What one HTTP carrier message becomes before it goes out: the POST
// variants of HttpPostType (headbody, urlheadbody, delete, put, paramonly,
// the form) and GET, composed from the formatted text whose macro values
// are still marked, with the log lines the composition writes. Pure text
// work for the runs and the tables; nothing throws.
#pragma once
#include "connector/http/HttpEntries.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

struct HttpRequestPlan {
    QByteArray method = "POST";
    QString query;        // "" or "?" + the encoded parameters
    QString contentType;  // "" sets none
    QList<HttpEntries::Entry> headers;
    QList<HttpEntries::Entry> parameters;  // the form's, in the body
    bool hasBody = false;
    QString bodyText;  // headbody and urlheadbody
    // Debug lines (credentials censored) and detail lines, in order.
    QStringList debugLines;
    QStringList detailLines;

    // The body's bytes: the form (Windows-1252, percent-encoded) or the
    // body text in ISO-8859-1.
    QByteArray bodyBytes() const;
};

// expandAgain: the second macro pass over a query value (marked text in,
// marked text out); empty: none.
using HttpExpand = std::function<QString(const QString&)>;

HttpRequestPlan ComposePost(const QString& postType, const QString& text, const QString& delimiter,
                            const HttpExpand& expandAgain = {});
HttpRequestPlan ComposeGet(const QString& text, const QString& delimiter, const HttpExpand& expandAgain = {});

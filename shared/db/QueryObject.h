// The statement builder: a table, an ordered list of column/value pairs and,
// for an UPDATE, a condition become one INSERT or UPDATE text in the Jet form
// (bracketed names, CR LF layout) with the engine's literals, or with "?" for
// its texts, dates, yes/no and whole numbers so that rows share one prepared
// statement. The connection normalises the text; a Null value outside dates
// and yes/no raises 94, a number forced to text 13.
#pragma once

#include "shared/text/VbValue.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>

class QueryObject {
public:
    // 0 UPDATE, 1 INSERT, anything else builds nothing.
    int QueryType = 0;
    QString TableName;
    QString Where;

    // QuickType 0/1 with a table: the pairs and condition come from the
    // arguments (QuickFields alternate name, value); else from what Clear,
    // the properties and Add set. The override is kept for callers that pass
    // it; the literals are the engine's in either dialect.
    QString Build(int QuickType = 2, const QString& QuickTable = QString(), const QList<VbValue>& QuickFields = {},
                  const QString& QuickWhere = QString(), const VbValue& SsPassThroughOverride = VbValue::Null());
    // As Build, the values bound: params gets them in order, then
    // whereParams for the "?" a caller's Where holds.
    QString BuildBound(QVariantList& params, const QVariantList& whereParams = {});
    void Clear();
    int Count() const { return pairs_.size(); }
    // ForceType 0: the value's own type; 1: the value's text as a piece of
    // SQL; 7 date; 8 text; 11 yes/no; 36 another column's name.
    int Add(const QString& Name, const VbValue& Value, int ForceType = 0);

private:
    struct Pair {
        QString name;
        VbValue value;
        int type;
    };
    QString FormatValue(int index) const;
    bool BoundValue(int index, QVariant& value) const;
    QString Layout(const std::function<QString(int)>& valueText) const;
    int FieldType(int index) const { return pairs_[index].type; }
    QString FieldName(int index) const { return pairs_[index].name; }

    QList<Pair> pairs_;
    bool BuildPassThrough = false;
};

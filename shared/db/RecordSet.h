// The rows a query returned, read in full when the record set opens (no live cursor holding
// locks): EOF, MoveNext, MoveFirst, fields by name without regard to case, yes/no as yes/no, dates
// as dates, NULL as Null. An updatable record set (one table, opened for editing) knows each row's
// identity, so Edit, field assignment and Update write exactly that row; a row that is gone gives
// 3197, reading past the end 3021, an unknown field 3265.
#pragma once

#include "shared/text/VbValue.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

class DBObject;

class RecordSet {
public:
    RecordSet() = default;
    ~RecordSet();
    RecordSet(const RecordSet&) = delete;
    RecordSet& operator=(const RecordSet&) = delete;

    // DAO's EOF and BOF (EOF itself is the C library's macro).
    bool Eof() const { return closed_ || pos_ >= rows_.size(); }
    bool Bof() const { return closed_ || rows_.isEmpty() || pos_ < 0; }
    void MoveNext();
    void MoveFirst();
    int RecordCount() const { return rows_.size(); }

    int FieldCount() const { return names_.size(); }
    QString FieldName(int index) const { return names_.value(index); }
    bool HasField(const QString& name) const { return indexOf(name) >= 0; }
    // The current row's value of the named column (or of the pending edit).
    VbValue Fields(const QString& name) const;
    VbValue Fields(int index) const;

    // Editing the current row of an updatable set.
    int EditMode() const { return editing_ ? 1 : 0; }
    bool Updatable() const { return !table_.isEmpty(); }
    void Edit();
    void SetField(const QString& name, const VbValue& value);
    void Update();
    void CancelUpdate();

    bool IsOpen() const { return !closed_; }
    void Close();

private:
    friend class DBObject;
    int indexOf(const QString& name) const;
    void requireRow() const;

    QPointer<DBObject> db_;
    QStringList names_;
    QList<QList<VbValue>> rows_;
    QList<QVariant> identity_;  // per row: rowid or ctid, only when updatable
    QString table_;             // quoted name of the one table, when updatable
    int pos_ = 0;
    bool closed_ = false;
    bool editing_ = false;
    QList<QPair<QString, VbValue>> pending_;
};

// The short field readers of the programs' timer loops: a yes/no column as
// a flag (Null false), a whole number (Null 0), a text as it stands. Errors
// of Fields (3021, 3265) pass to the caller.
namespace RecordFields {
bool flag(const RecordSet& rs, const char* name);
qint32 number(const RecordSet& rs, const char* name);
QString text(const RecordSet& rs, const char* name);
}  // namespace RecordFields

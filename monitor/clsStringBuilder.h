// A growable text buffer of the monitor's datagram reader: append without a
// reallocation per call, extraction of head, middle and tail, a plain or
// list-item search, in-place editing and a one-step undo. Positions are
// 1-based and count UTF-16 characters. An optional limit (in characters)
// bounds the content: an append that would pass it changes nothing and
// reports false. Negative lengths throw ZlError 5 into the caller.
#pragma once

#include <QString>

class clsStringBuilder {
public:
    // limitChars 0: no bound.
    explicit clsStringBuilder(qint32 limitChars = 0);

    QString ToString() const { return content_; }
    void setStringData(const QString& str);  // StringData: Clear, then Append
    const QChar* ToStringPtr() const { return content_.isEmpty() ? nullptr : content_.constData(); }
    QString ToStringLeft(qint32 length) const;
    QString ToStringMid(qint32 StartPos, qint32 length) const;
    QString ToStringRight(qint32 length) const;

    void Clear();
    // False (and nothing changed) when the text would pass the limit.
    bool Append(const QString& str);
    bool AppendLine(const QString& str);
    void Insert(qint32 pos, const QString& str);
    void Overwrite(qint32 pos, const QString& str);
    void Remove(qint32 pos, qint32 length);

    bool Undo();
    bool UndoAppend() { return undoKind_ == kAppend && Undo(); }
    bool UndoInsert() { return undoKind_ == kInsert && Undo(); }
    bool UndoOverwrite() { return undoKind_ == kOverwrite && Undo(); }
    bool UndoRemove() { return undoKind_ == kRemove && Undo(); }

    qint32 length() const { return qint32(content_.size()); }
    // CompareMethod 0 exact, 1 case-blind; 0 when nothing is found.
    qint32 Find(qint32 StartPos, const QString& StrSearch, const QString& Delimiter = QString(),
                qint32 CompareMethod = 0) const;

    // Bytes allocated (two a character, the terminator included).
    qint32 Capacity() const { return capacity_; }
    qint32 InitialCapacity() const { return initialCapacity_; }
    qint32 Limit() const { return limit_; }

private:
    enum UndoKind { kNone = 0, kAppend = 1, kInsert = 2, kOverwrite = 3, kRemove = 4 };
    void growFor(qint64 neededBytes, qint32 addedBytes);
    bool fits(qint64 newLength) const { return limit_ <= 0 || newLength <= limit_; }
    void record(UndoKind kind, qint32 pos, qint32 len, const QString& text);
    qint32 indexOf(const QString& what, qint32 from, Qt::CaseSensitivity cs) const;

    QString content_;
    qint32 capacity_ = 0;
    qint32 initialCapacity_ = 0;
    qint32 limit_ = 0;
    UndoKind undoKind_ = kNone;
    qint32 undoPos_ = 0;
    qint32 undoLen_ = 0;
    QString undoText_;
    bool undoing_ = false;
};

// The servers' shared unit: the small lock-guarded values and lists that the
// connection and worker threads of a server share (each operation one locked
// step), and the pure text, address, password and version helpers of the
// servers. Nothing here reads a setting, a file of the system or the
// database; the helpers never raise (a bad input gives their default).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <mutex>
#include <shared_mutex>

#include <QDeadlineTimer>

// One signed 32-bit value under its own multi-read exclusive-write lock.
class TMREWSInt {
public:
    void Inc();
    void Dec();  // no lower bound: a surplus Dec goes negative
    void SetValue(qint32 n);
    qint32 GetValue() const;
    // Socket servers: value + 1, returned in the same locked step.
    qint32 IncAndGet();
    // Admission in one step: raises the value and gives true only while it
    // is below limit, so two threads can never both take the last place.
    bool IncIfBelow(qint32 limit);
    // Waits, woken by each change, until the value is at most limit or the
    // deadline passes; true when it got there (a stop waiting for the
    // threads that count themselves here to end).
    bool WaitAtMost(qint32 limit, QDeadlineTimer deadline) const;

private:
    void changed() { changed_.notify_all(); }

    mutable std::shared_mutex lock_;
    mutable std::condition_variable_any changed_;
    qint32 value_ = 0;
};

// An ordered list of object references; the objects are not owned.
template <typename T>
class TMREWSList {
public:
    void Add(T* object)
    {
        std::unique_lock l(lock_);
        items_.append(object);
    }
    void Delete(qsizetype index)
    {
        std::unique_lock l(lock_);
        if (index >= 0 && index < items_.size())
            items_.removeAt(index);
    }
    qsizetype Count() const
    {
        std::shared_lock l(lock_);
        return items_.size();
    }
    T* Get(qsizetype index) const
    {
        std::shared_lock l(lock_);
        return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
    }
    // The first entry removed and returned in one step (nullptr when empty):
    // what Count, Get(0) and Delete(0) do for a single remover.
    T* TakeFirst()
    {
        std::unique_lock l(lock_);
        return items_.isEmpty() ? nullptr : items_.takeFirst();
    }

private:
    mutable std::shared_mutex lock_;
    QList<T*> items_;
};

// An ordered list of texts (duplicates kept, never sorted).
class TMREWSStringList {
public:
    void Clear();
    void Add(const QString& text);
    qsizetype Count() const;
    QString Get(qsizetype index) const;
    bool ContainsExact(const QString& text) const;  // letter case included

private:
    mutable std::shared_mutex lock_;
    QStringList items_;
};

// One text under its own multi-read exclusive-write lock; GetValue gives a
// copy. Update runs an edit of the text (cut a record off, take it all) as
// one locked step, so no other thread sees it half done.
class TMREWSString {
public:
    void SetValue(const QString& text);
    QString GetValue() const;
    void Append(const QString& text);
    QString TakeAll();  // the text, leaving it empty
    template <typename F>
    auto Update(F&& edit)
    {
        std::unique_lock l(lock_);
        return edit(value_);
    }

private:
    mutable std::shared_mutex lock_;
    QString value_;
};

// One flag; TestAndClear makes it a token that one caller at a time wins.
class TMREWSBool {
public:
    void SetValue(bool flag);
    bool TestAndClear();

private:
    std::shared_mutex lock_;
    bool value_ = false;
};

namespace TSShared {

// ---- Password unscramble (the shared scrambler's rule read back) ----------
QString ToBinary(qint64 value, int width);  // width lowest bits, MSB first
qint64 ToDecimal(const QString& bits);      // 0 when a character is no digit
QString ReverseStr(const QString& text);
// Digit triples, each a byte with its 8 bits mirrored, then the whole text
// reversed; a trailing short group is ignored; a triple that is no number
// gives "". Pure: no event loop, no process value.
QString Unscramble(const QString& stored);

// ---- Texts --------------------------------------------------------------------
// Forward search takes a separator of any length; fromEnd compares its
// first character only. The default stands when the rule finds nothing.
QString TextBefore(const QString& text, const QString& separator, const QString& def = QString(),
                   bool fromEnd = false);
QString TextAfter(const QString& text, const QString& separator, const QString& def = QString(),
                  bool fromEnd = false);
// The parts between separator characters, trimmed; separators at the start
// of the rest are skipped, a blank-only part is kept as "", an empty tail
// is dropped.
QStringList SplitText(const QString& text, const QString& separators);
QString StrToHex(const QByteArray& bytes);  // "abc" -> "616263"
// Each control character of the table by its name ("<CR>", "<STX>" ...).
QString ShowControlChars(const QString& text);
QString IncludeBackslash(const QString& text);  // alias of the folder rule: adds "/"
QString BoolToText(bool flag);                  // "TRUE" / "FALSE"
QString ExtractFolder(const QString& path);      // up to and with the last "/"

// ---- Addresses ------------------------------------------------------------------
// head = the part before the first "." when it stands after the first and
// before the last character (text keeps the rest); else "" and text kept.
QString CutAtDot(QString& text);
bool IsValidIP(const QString& text);  // dotted IPv4, leading zeros allowed
QString GetAddressDomain(const QString& address);
QString GetAddressUser(const QString& address);
bool IsValidAddress(const QString& text);

// ---- Dates and versions -------------------------------------------------------
// UTC as "dd Mmm yy hh:mm:ss UT" with English month names.
QString GetRfc822Date();
// The program's version as "major.minor.release" / "major.minor.release.build".
QString GetVersionText();
QString GetFileVersionText();

}  // namespace TSShared

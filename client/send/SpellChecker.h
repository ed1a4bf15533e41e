// The spell check's dictionary: the Hunspell dictionary of the user's locale
// in /usr/share/hunspell/ (else en_US), with its words to check and its
// suggestions. Without a dictionary nothing can be checked (Available false).
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class Hunspell;

namespace zlc {

class SpellChecker {
public:
    // The folder is for tests; production looks in /usr/share/hunspell/.
    explicit SpellChecker(const QString& folder = QStringLiteral("/usr/share/hunspell/"));
    ~SpellChecker();
    bool Available() const { return bool(dictionary_); }
    QString DictionaryName() const { return name_; }
    bool Correct(const QString& word) const;
    // Up to 10 suggestions, best first.
    QStringList Suggestions(const QString& word) const;

private:
    std::unique_ptr<Hunspell> dictionary_;
    QString name_;
    bool utf8_ = true;
};

}  // namespace zlc

/*
 * Loads one Hunspell dictionary at construction and answers word checks and suggestions from it.
 * The encoding found while loading decides how words are converted on the way in and out.
 */
#include "client/send/SpellChecker.h"

#include <hunspell.hxx>

#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace zlc {

SpellChecker::SpellChecker(const QString& folder)
{
    // The first name with both files wins: for a de_DE system without de_DE.dic, en_US is taken.
    // The folder must end in a slash, since the name is appended directly.
    for (const QString& name : {QLocale::system().name(), QStringLiteral("en_US")}) {
        const QString aff = folder + name + QStringLiteral(".aff");
        const QString dic = folder + name + QStringLiteral(".dic");
        if (QFileInfo(aff).isFile() && QFileInfo(dic).isFile()) {
            dictionary_ = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(),  // by-path: spell: the dictionary's two files are opened by the spell checker itself
                                                     QFile::encodeName(dic).constData());
            name_ = name;
            utf8_ = QString::fromStdString(dictionary_->get_dict_encoding()).compare(QLatin1String("UTF-8"),
                                                                                     Qt::CaseInsensitive) == 0;
            return;
        }
    }
}

// Defined here because unique_ptr needs the complete Hunspell type to delete it, and the header
// only declares it.
SpellChecker::~SpellChecker() = default;

bool SpellChecker::Correct(const QString& word) const
{
    if (!dictionary_)
        return true;
    return dictionary_->spell(utf8_ ? word.toStdString() : word.toLatin1().toStdString());
}

QStringList SpellChecker::Suggestions(const QString& word) const
{
    QStringList out;
    if (!dictionary_)
        return out;
    for (const std::string& s : dictionary_->suggest(utf8_ ? word.toStdString() : word.toLatin1().toStdString())) {
        out << (utf8_ ? QString::fromStdString(s) : QString::fromLatin1(s.c_str()));
        // Tested after adding, so the list ends at exactly ten.
        if (out.size() == 10)
            break;
    }
    return out;
}

}  // namespace zlc

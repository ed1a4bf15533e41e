// The old Jet engine's part: turns the Jet forms the system's statements are written in ([name],
// TOP n, #date#, True, Now(), DateAdd, IIf, Nz, IsNull, LCase, &, LIKE's * and ?) into SQLite's or
// PostgreSQL's SQL (a TOP n of one SELECT of a UNION becomes a subquery with its own LIMIT). A
// tokenizer: string literals are never touched (but the pattern after LIKE), portable SQL passes
// unchanged, twice gives the same text. It never fails; what it does not know goes to the engine.
#pragma once

#include <QList>
#include <QString>

enum class SqlEngine { Sqlite, Postgres };

namespace SqlNormalizer {

struct Token {
    enum Kind {
        Space,      // blanks, line ends and comments
        String,     // '...' with '' inside
        Quoted,     // "..." identifier
        Bracketed,  // [...] identifier
        DateLit,    // #mm/dd/yyyy hh:nn:ss#
        Number,
        Word,
        LParen,
        RParen,
        Comma,
        Semicolon,
        Other,      // operators and anything else, one token per operator
    };
    Kind kind;
    QString text;  // exactly as written
};

QList<Token> Tokenize(const QString& sql);

// The engine's form of one statement (or a list of them).
QString Normalize(const QString& sql, SqlEngine engine);

// Statements that hold more than blanks, separated by ";" outside literals.
int StatementCount(const QString& sql);

// The contents of a string literal token ('it''s' -> it's).
QString StringValue(const Token& t);
// The lower-cased name of an identifier token ([Name], "Name", Name).
QString IdentifierName(const Token& t);

// The statement as the log may show it: literals given to the columns
// password, tempdata1, tempdata2 and dun_password, and the values of Auth*
// lines inside a settings literal, become '***'.
QString MaskSecrets(const QString& sql);

}  // namespace SqlNormalizer

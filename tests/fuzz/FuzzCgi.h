// A CGI run inside the fuzz process as a web server starts one: only the
// given environment, the body on standard input through a pipe, the current
// folder a temporary one of its own. What the run leaves there (numbered
// files, the counter) is removed when the run object goes, so every input
// starts alike.
#pragma once

#include "FuzzInput.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace fuzz {

// The current folder moved into folder for the object's life, and back: the
// fuzzer's corpus and artifact paths are relative to the folder it started in.
class InFolder {
public:
    explicit InFolder(const QString& folder) : back_(QDir::currentPath())
    {
        ZL_FUZZ_CHECK(QDir::setCurrent(folder));
    }
    ~InFolder() { QDir::setCurrent(back_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    QString back_;
};

// The folder a CGI runs in, one for the process.
inline QString CgiFolder()
{
    static QTemporaryDir folder;
    return folder.path();
}

class CgiRun {
public:
    // env: NAME=value entries; a POST gets its CONTENT_LENGTH from the body
    // when post is set.
    CgiRun(const QByteArray& body, const QByteArrayList& env, bool post) : folder_(CgiFolder()), in_(folder_)
    {
        ::clearenv();
        for (const QByteArray& e : env) {
            const qsizetype eq = e.indexOf('=');
            if (eq > 0 && !e.left(eq).contains('\0'))
                ::setenv(e.left(eq).constData(), e.mid(eq + 1).constData(), 1);
        }
        if (post) {
            ::setenv("REQUEST_METHOD", "POST", 1);
            ::setenv("CONTENT_LENGTH", QByteArray::number(body.size()).constData(), 1);
        }
        // A pipe holds 64 KiB; the fuzzer's inputs are far smaller.
        int p[2];
        ZL_FUZZ_CHECK(::pipe2(p, O_CLOEXEC) == 0);
        const QByteArray in = body.left(60000);
        ZL_FUZZ_CHECK(::write(p[1], in.constData(), size_t(in.size())) == ssize_t(in.size()));
        ::close(p[1]);
        savedStdin_ = ::dup(STDIN_FILENO);
        ::dup2(p[0], STDIN_FILENO);
        ::close(p[0]);
    }
    ~CgiRun()
    {
        ::dup2(savedStdin_, STDIN_FILENO);
        ::close(savedStdin_);
        QDir dir(folder_);
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
            dir.remove(name);
    }
    QString folder() const { return folder_; }

private:
    QString folder_;
    InFolder in_;
    int savedStdin_ = -1;
};

// The input's first piece (up to \x01) as environment lines, the rest the
// body; the first byte's low bit makes it a POST.
struct CgiInput {
    bool post = false;
    QByteArrayList env;
    QByteArray body;
    explicit CgiInput(Input& in)
    {
        post = in.byte() & 1;
        for (const QByteArray& line : in.piece('\x01').split('\n'))
            if (!line.isEmpty())
                env << line;
        body = in.rest();
    }
};

}  // namespace fuzz

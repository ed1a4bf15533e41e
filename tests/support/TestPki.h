// Certificates and keys for the TLS and DKIM tests, made by openssl in a
// folder of the test: a test CA with a server certificate for 127.0.0.1 (and
// a second CA that signed nothing), an RSA signing key with its public half,
// and the check of a signed mail by python3-dkim. Each returns false when a
// step fails or its program is missing.
#pragma once

#include <initializer_list>

#include <sys/stat.h>

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include "support/paths/TestPaths.h"

namespace TestPki {

inline bool available() { return QFile::exists(QStringLiteral("/usr/bin/openssl")); }

inline bool runOpenssl(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/openssl"), args);
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

// In dir (ending in "/"): ca.pem/ca.key, srv.pem/srv.key for 127.0.0.1 and
// localhost signed by that CA, and other.pem/other.key, a CA that signed
// nothing (for a certificate that must be refused).
// The files a test makes stand for what an operator installs: closed to
// the group and others whatever the umask (a CA or key file the group may
// write is refused as the family's trust).
inline bool closeFiles(std::initializer_list<QString> files, mode_t mode)
{
    for (const QString& file : files)
        if (::chmod(QFile::encodeName(file).constData(), mode) != 0)
            return false;
    return true;
}

inline bool makeServerCertificate(const QString& dir)
{
    if (!available())
        return false;
    QFile ext(dir + QStringLiteral("ext.cnf"));
    if (!ext.open(QIODevice::WriteOnly) || ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n") < 0)
        return false;
    ext.close();
    const auto f = [&dir](const char* name) { return dir + QLatin1String(name); };
    return runOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", f("ca.key"), "-out", f("ca.pem"),
                       "-days", "2", "-subj", "/CN=Zephlink Test CA"}) &&
           runOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", f("other.key"), "-out",
                       f("other.pem"), "-days", "2", "-subj", "/CN=Other CA"}) &&
           runOpenssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", f("srv.key"), "-out", f("srv.csr"), "-subj",
                       "/CN=127.0.0.1"}) &&
           runOpenssl({"x509", "-req", "-in", f("srv.csr"), "-CA", f("ca.pem"), "-CAkey", f("ca.key"),
                       "-CAcreateserial", "-out", f("srv.pem"), "-days", "2", "-extfile", f("ext.cnf")}) &&
           closeFiles({dir}, 0755) && closeFiles({f("ca.pem"), f("other.pem"), f("srv.pem")}, 0644) &&
           closeFiles({f("ca.key"), f("other.key"), f("srv.key")}, 0600);
}

// An RSA signing key: the private key (PEM) in privateFile, its public half
// (DER, as the checker reads it) in publicDer.
inline bool makeDkimKey(const QString& privateFile, const QString& publicDer)
{
    return available() &&
           runOpenssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", privateFile}) &&
           runOpenssl({"pkey", "-in", privateFile, "-pubout", "-outform", "DER", "-out", publicDer}) &&
           closeFiles({privateFile}, 0600) && closeFiles({publicDer}, 0644);
}

// True when python3-dkim verifies the signed mail in file against the public
// key publicDer; the checker's output (the signature's tags) and its errors
// go to tags and errors when given.
inline bool dkimVerifies(const QString& file, const QString& publicDer, QString* tags = nullptr,
                         QString* errors = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {ZlTestPaths::SourceDir() + QStringLiteral("/tests/peers/smtp/dkim_verify.py"), file, publicDer});
    const bool ended = p.waitForFinished(30000);
    if (tags)
        *tags = QString::fromLatin1(p.readAllStandardOutput()).trimmed();
    if (errors)
        *errors = QString::fromLatin1(p.readAllStandardError());
    return ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace TestPki

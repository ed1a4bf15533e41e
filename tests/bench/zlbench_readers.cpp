// The readers of hostile answers and forms at growing sizes: a WCTP reply
// made of comments, a GSM modem's stored-message listing of many entries,
// and a formdock-old form of many USER items (the program run as a web
// server runs it). Each line gives the time and the time per byte against
// the smallest size; a reader that is linear keeps that growth near 1, and
// the line says "over" past the limit of 4.
//
//   build/bench/zlbench_readers
#include "bench/BenchSmoke.h"
#include "connector/replies/GsmListing.h"
#include "connector/wctp/XmlElement.h"
#include "servers/cgi/CgiRunner.h"
#include "shared/process/ProcessContext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

constexpr double kGrowthLimit = 4.0;
const QList<qsizetype> kSizes = BenchSmoke::On() ? QList<qsizetype>{10000, 40000} : QList<qsizetype>{62500, 250000, 1000000};
bool g_failed = false;

double seconds(const std::function<void()>& run)
{
    QElapsedTimer t;
    t.start();
    run();
    return t.nsecsElapsed() / 1e9;
}

// One reader over the sizes: make(size) builds an input of about that many
// bytes, read(input) reads it.
void table(const char* name, const std::function<QByteArray(qsizetype)>& make,
           const std::function<void(const QByteArray&)>& read)
{
    double firstPerByte = 0;
    for (const qsizetype size : kSizes) {
        const QByteArray input = make(size);
        const double s = seconds([&] { read(input); });
        const double perByte = s / double(input.size());
        if (firstPerByte == 0)
            firstPerByte = perByte;
        const double growth = firstPerByte > 0 ? perByte / firstPerByte : 0;
        std::printf("%-22s %9lld bytes %9.4f s  growth per byte %5.2f (limit %.0f)%s\n", name,
                    static_cast<long long>(input.size()), s, growth, kGrowthLimit, growth > kGrowthLimit ? "  over" : "");
    }
}

QByteArray repeatTo(const QByteArray& unit, qsizetype size) { return unit.repeated(qMax<qsizetype>(1, size / unit.size())); }

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ctx().log_to_disk = false;
    table("WCTP reply comments", [](qsizetype n) { return "<wctp-Operation>" + repeatTo("<!n>", n) + "</wctp-Operation>"; },
          [](const QByteArray& in) {
              QString text = QString::fromLatin1(in);
              mdlDial::StripXmlComments(text);
          });
    table("GSM listing entries",
          [](qsizetype n) {
              return repeatTo("+CMGL: 1,\"REC UNREAD\",\"+1\",,\"26/12/19,10:00:00+00\"\r\nhi\r\n", n) + "\r\nOK\r\n";
          },
          [](const QByteArray& in) { GsmListingReader::Parse(QString::fromLatin1(in), false); });
    QTemporaryDir folder;
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/formdock-old");
    table("formdock-old USER items", [](qsizetype n) { return repeatTo("USER=a&", n) + "FRM=b&MSG=c"; },
          [&](const QByteArray& in) {
              // The largest form stays under the program's 1 MiB body limit.
              const CgiResult r = RunCgi(program, folder.path(), PostEnv(in), in);
              if (r.exitCode != 0)
                  std::printf("FORMDOCK-OLD ENDED WITH %d\n", r.exitCode);
              g_failed |= r.exitCode != 0;
          });
    return g_failed ? 1 : 0;
}

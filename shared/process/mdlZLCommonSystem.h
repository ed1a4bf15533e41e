// The operating system as the service's resume lines describe it: the
// distribution's name, the kernel's word size and the kernel's version, as
// in "Debian GNU/Linux 12 (bookworm) 64-bit (6.1.0)". Never fails: what
// cannot be read stays empty, and "Unknown" when nothing could be built.
#pragma once

#include <QString>

namespace mdlZLCommon {

QString WindowsVersionText();
// The pieces, for tests: the name from an os-release text (PRETTY_NAME, else
// NAME and VERSION), the bits from a machine name, the leading dotted
// number of a kernel release ("6.1.0-18-amd64" gives "6.1.0").
QString OsReleaseName(const QString& osReleaseText);
QString MachineBits(const QString& machine);
QString KernelVersionNumber(const QString& release);

}  // namespace mdlZLCommon

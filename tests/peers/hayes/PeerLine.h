// Line helpers the serial doubles share: a pty of their own linked at a
// path of the test's choosing, raw mode, a write that finishes, and a JSON
// line journal. Failures print a line on standard error and return -1/false.
#pragma once

#include <cstdio>
#include <string>

namespace PeerLine {

void makeRaw(int fd);
// A pty pair whose slave is linked at `link` and kept open (so the master
// never reads EIO between two openers); returns the master or -1.
int openLinkedPty(const std::string& link, const char* who);
// The whole of data, waiting out EAGAIN and EINTR; false on a real error.
bool writeAll(int fd, const std::string& data);
long long nowMs();
std::string jsonQuote(const std::string& text);

}  // namespace PeerLine

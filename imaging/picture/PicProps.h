// The picture properties a reader hands to PreLoadPicture: per image (1 to n,
// n above 1 only for icon and cursor files) its width, height and a value of
// the reader's (first index 0, 1, 2). The host may change them; the icon
// reader and the frame readers read them back.
#pragma once

#include <QList>
#include <array>

namespace zlimaging {

struct PicProps {
    QList<std::array<qint32, 3>> entries;

    explicit PicProps(int count = 1) : entries(count > 0 ? count : 1, std::array<qint32, 3>{0, 0, 0}) {}
    int count() const { return int(entries.size()); }
    // (k, n): k 0 width, 1 height, 2 the reader's value; n from 1.
    qint32& at(int k, int n) { return entries[n - 1][size_t(k)]; }
    qint32 at(int k, int n) const { return entries[n - 1][size_t(k)]; }
};

}  // namespace zlimaging

// The pictures of the desktop programs' image lists. One table per list maps
// an index to a standard freedesktop icon name, looked up
// in the desktop's icon theme and, where it lacks the name, in the installed
// Adwaita theme; where neither has it, a picture of the style's standard
// pixmaps stands in. An index outside a table gives a null icon.
#pragma once

#include <QIcon>
#include <QList>
#include <QStyle>

namespace ZlImageLists {

struct Picture {
    int index;
    const char* iconName;
    QStyle::StandardPixmap fallback;
};

// ImageList1 of the administration program's settings tree, indexes 1 to 31.
const QList<Picture>& TreeTable();
QIcon TreeImage(int index);

// The monitor's pictures: 1 the program's icon, which all its windows take.
const QList<Picture>& MonitorTable();
QIcon MonitorImage(int index);

// The table's picture: the theme's icon, else the fallback pixmap.
QIcon Lookup(const Picture& picture);

}  // namespace ZlImageLists

#include "utilities/verpeek/frmDetails.h"

#include "shared/widgets/ZlTwips.h"

namespace {

// Left, top and width of each value field, in twips.
struct Place {
    int left, top, width;
};
constexpr std::array<Place, 20> kPlaces = {{{1575, 120, 1440},  {1575, 495, 1440},  {1575, 2370, 4590},
                                            {1575, 870, 1440},  {1575, 1245, 1440}, {1575, 1620, 1440},
                                            {1575, 1995, 1440}, {1575, 2745, 4590}, {4725, 120, 1440},
                                            {4725, 495, 1440},  {1575, 3120, 4590}, {1575, 3495, 4590},
                                            {1575, 3870, 4590}, {1575, 4245, 4590}, {1575, 4620, 4590},
                                            {1575, 4995, 4590}, {4725, 870, 1440},  {4725, 1245, 1440},
                                            {4725, 1620, 1440}, {4725, 1995, 1440}}};

QRect twips(int left, int top, int width, int height)
{
    return ZlTwips::Rect(left, top, width, height);
}

}  // namespace

const std::array<const char*, 20>& frmDetails::Captions()
{
    static const std::array<const char*, 20> c = {
        "Language",         "Code Page",         "Comments",          "File Flags",    "File OS",
        "File Type",        "File Sub Type",     "Product Name",      "Original File Name", "Internal Name",
        "Company Name",     "Legal Copyright",   "Legal Trademarks",  "Legal Trademarks1",  "Legal Trademarks2",
        "File Description", "File Version",      "Product Version",   "Private Build",      "Special Build"};
    return c;
}

void frmDetails::MakeFields(QWidget* parent, int left, std::array<QLabel*, 20>& captions,
                            std::array<QLabel*, 20>& values)
{
    for (int i = 0; i < 20; ++i) {
        const Place& p = kPlaces[size_t(i)];
        auto* caption = new QLabel(QString::fromLatin1(Captions()[size_t(i)]), parent);
        caption->setObjectName(QStringLiteral("Label1_%1").arg(i));
        caption->setAlignment(Qt::AlignRight | Qt::AlignTop);
        caption->setGeometry(twips(left + p.left - 1575, p.top + 75, 1440, 240));
        auto* value = new QLabel(parent);
        value->setObjectName(QStringLiteral("lblInfo_%1").arg(i));
        value->setAutoFillBackground(true);
        QPalette pal = value->palette();
        pal.setColor(QPalette::Window, Qt::white);
        value->setPalette(pal);
        value->setFrameStyle(QFrame::Box | QFrame::Plain);
        value->setGeometry(twips(left + p.left, p.top, p.width, 315));
        captions[size_t(i)] = caption;
        values[size_t(i)] = value;
    }
}

frmDetails::frmDetails(QWidget* parent) : ZlForm(QStringLiteral("frmDetails"), parent)
{
    setWindowTitle(QStringLiteral("File Details"));
    resize(ZlTwips::Size(6315, 5460));
    MakeFields(this, 0, Label1, lblInfo);
}

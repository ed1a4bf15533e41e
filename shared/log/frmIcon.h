// The hidden window of every program that holds nothing but the program's
// icon; the other windows take their icon from it when they load. It is
// never shown. Made on first use, inside a QApplication only.
#pragma once

#include <QIcon>
#include <QWidget>

class frmIcon : public QWidget {
    Q_OBJECT
public:
    // The one instance, or nullptr outside a QApplication (a widget there
    // would abort the program).
    static frmIcon* instance();
    QIcon Icon() const { return windowIcon(); }

private:
    frmIcon();
};

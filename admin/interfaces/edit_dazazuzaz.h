// The serial input's settings page: enabled, port, line settings (the baud
// may be typed), handshaking (stored as 1 XonXoff, 2 None, 3 RTS, 0 none) and
// init string; leaving it with changes asks to apply them. Failures go to
// the reporter ("edit_dazazuzaz ...") and run again.
#pragma once

#include "admin/interfaces/SerialLinePage.h"

namespace zladmin {

class edit_dazazuzaz : public SerialLinePage {
    Q_OBJECT
public:
    explicit edit_dazazuzaz(QWidget* parent);
    void Load() override;

    QCheckBox fdazazuzaz_check;
    QLabel lblHandshaking;
    LetterList lstHandshaking;

protected:
    QList<QPair<QString, VbValue>> ExtraValues() const override;
};

}  // namespace zladmin

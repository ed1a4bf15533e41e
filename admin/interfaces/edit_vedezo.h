// The TAP receiver's settings page: enabled, port, line settings, init
// string and the sender every received page carries (cut to 40 characters
// when left). Leaving it with changes drops them without a question, as
// before. Failures go to the reporter ("edit_vedezo ...") and run again.
#pragma once

#include "admin/interfaces/SerialLinePage.h"

namespace zladmin {

class edit_vedezo : public SerialLinePage {
    Q_OBJECT
public:
    explicit edit_vedezo(QWidget* parent);
    void Load() override;

    QCheckBox fvedezo_check;
    QLabel lblSender;
    QLineEdit fSender;

protected:
    QList<QPair<QString, VbValue>> ExtraValues() const override;
};

}  // namespace zladmin

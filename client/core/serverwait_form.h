// The start-up wait window "Connecting to Paging Server": borderless, no
// task-bar button, two bold lines, centred; up from the settings until the
// send window shows.
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QLabel>

namespace zlc {

class serverwait_form : public ZlForm {
    Q_OBJECT
public:
    serverwait_form();
    QLabel Label1;
    QLabel Label2;
};

void ShowServerWait();
void UnloadServerWait();
serverwait_form* ServerWait();

}  // namespace zlc

// The About panel: the neutral default panel that the tree shows at start
// and for nodes without a page of their own: the program's name and version
// and the database it works on. It cannot fail.
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QLabel>

namespace zladmin {

class about_form : public ZlForm {
    Q_OBJECT
public:
    explicit about_form(QWidget* parent);
    void Load() override;
    QLabel lblTitle;
    QLabel lblVersion;
    QLabel lblDatabase;
};

}  // namespace zladmin

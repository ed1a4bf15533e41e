// The page shown for a node whose page is not built in this version. It
// carries the requested form name as its objectName, so that the panel
// switch, UnloadLastForm and the resize treat it as that page; its one label
// says which page is missing. It cannot fail.
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QLabel>

namespace zladmin::tree {

class PlaceholderPanel : public ZlForm {
    Q_OBJECT
public:
    PlaceholderPanel(const QString& formName, QWidget* parent);
    void Load() override;
    QLabel lblPlaceholder;
};

}  // namespace zladmin::tree

// The monitor's about box: the logo zephlink.gif from the program's folder
// through the picture library, managed so that it draws with its
// transparency (a box without logo when it is missing), the maker text, the version
// label; OK or the close box unloads it and enables the main window again.
#pragma once

#include "shared/widgets/ZlForm.h"
#include "imaging/widgets/ZlImage.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace zlmonitor {

class about_form : public ZlForm {
    Q_OBJECT
public:
    // The maker text's last line: the years of the product and its maker.
    static inline const QString kClosingLine = QStringLiteral("Copyright \u00A9 1998-2026 Tessarin");

    explicit about_form(QWidget& owner);
    void Load() override;
    void btnOk_Click() { Unload(); }

    ZlImage* Image1 = nullptr;
    QPlainTextEdit* txtMaker = nullptr;
    QLabel* lblVersion = nullptr;
    QPushButton* btnOk = nullptr;

protected:
    void Form_Unload(int& Cancel) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& owner_;
};

}  // namespace zlmonitor

// The login watcher's hidden window "ZL DB Monitor": every 3 s (tmrRepeat,
// off while a tick runs) it closes the database login prompts. WM_CLOSE to
// it ends the program; a second instance, finding the window taken, ends
// at once. Errors of a tick are passed over.
#pragma once

#include "shared/forms/WindowMessages.h"
#include "shared/forms/ZlMainForm.h"

#include <QTimer>

#include <functional>

class frmZLDBMonitor : public ZlMainForm {
    Q_OBJECT
public:
    // endNow: how the program ends (tests record it instead).
    explicit frmZLDBMonitor(std::function<void(int code)> endNow, QObject* parent = nullptr);

    QTimer tmrRepeat;
    WindowEndpoint Window;

    // Ends the program when another instance holds the window.
    void Form_Load();

public slots:
    void tmrRepeat_Timer();

private:
    std::function<void(int code)> endNow_;
};

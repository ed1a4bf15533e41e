// The warning window of every program: a small fixed window with one centred
// text that closes itself 3600 ms after it was shown. Shown without an owner
// and without blocking; a QWidget, so only ever made inside a QApplication.
#pragma once

#include <QLabel>
#include <QTimer>
#include <QWidget>

class frmWarning : public QWidget {
    Q_OBJECT
public:
    // Twips, as the window was laid out; 15 twips a pixel.
    static constexpr int kTwipsPerPixel = 15;

    explicit frmWarning(QWidget* parent = nullptr);

    QLabel message;
    QTimer visible_timer;

private slots:
    // Closes and unloads the window.
    void visible_timer_Timer();
};

// Fixture of the widget tests that change the program's font: UseFont sets
// the application font's point size, and tear-down gives back the font the
// test began with, so that no later test lays out under another size.
#pragma once

#include "support/ZlTest.h"

#include <QApplication>
#include <QFont>

class FontTest : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        font_ = QApplication::font();
    }
    void TearDown() override
    {
        QApplication::setFont(font_);
        ZlTest::TearDown();
    }
    static void UseFont(int pointSize)
    {
        QFont f = QApplication::font();
        f.setPointSize(pointSize);
        QApplication::setFont(f);
    }

private:
    QFont font_;
};

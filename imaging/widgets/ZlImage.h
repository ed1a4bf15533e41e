// The image control of the desktop forms: shows a picture of the picture
// library (Picture), drawn by the picture itself, so that a managed picture
// draws with its alpha and scaling; Stretch fits it to the control, else the
// control takes the picture's size. Refresh repaints, as picture members
// ask their host to after a frame or setting changes.
#pragma once

#include "imaging/picture/StdPicture.h"

#include <QWidget>

class ZlImage : public QWidget {
    Q_OBJECT
public:
    explicit ZlImage(QWidget* parent = nullptr);

    zlimaging::Picture Picture() const { return picture_; }
    void setPicture(zlimaging::Picture picture);
    bool Stretch() const { return stretch_; }
    void setStretch(bool stretch);
    QSize sizeHint() const override;

public slots:
    void Refresh() { update(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize pictureSize() const;
    zlimaging::Picture picture_;
    bool stretch_ = false;
};

/*
 * Holds a picture and paints it at its natural size, converted from himetric to screen pixels, or
 * over the whole widget when stretched. Without stretch the widget also takes the picture's size.
 * A null picture or handle gives no size and paints nothing.
 */
#include "imaging/widgets/ZlImage.h"

#include <QPainter>

ZlImage::ZlImage(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground, false);
}

QSize ZlImage::pictureSize() const
{
    if (!picture_ || picture_->Handle() == 0)
        return QSize();
    const int dpi = zlimaging::ScreenDpi();
    return QSize(zlimaging::PixelsFromHimetric(picture_->Width(), dpi), zlimaging::PixelsFromHimetric(picture_->Height(), dpi));
}

void ZlImage::setPicture(zlimaging::Picture picture)
{
    picture_ = std::move(picture);
    if (!stretch_ && pictureSize().isValid())
        resize(pictureSize());
    updateGeometry();
    update();
}

void ZlImage::setStretch(bool stretch)
{
    stretch_ = stretch;
    if (!stretch_ && pictureSize().isValid())
        resize(pictureSize());
    update();
}

QSize ZlImage::sizeHint() const
{
    const QSize s = pictureSize();
    return s.isValid() ? s : QWidget::sizeHint();
}

void ZlImage::paintEvent(QPaintEvent*)
{
    if (!picture_ || picture_->Handle() == 0)
        return;
    QPainter p(this);
    const QSize natural = pictureSize();
    const QSize target = stretch_ ? size() : natural;
    // The source box starts at the top edge and has a negative height, because himetric y runs
    // upwards.
    picture_->Render(&p, 0, 0, target.width(), target.height(), 0, picture_->Height(), picture_->Width(),
                     -picture_->Height());
}

// A window's place and size in twips as the monitor stores and compares them:
// the frame's top, left, height and width (the title bar and borders
// included), through the desktop kit's one twips conversion. Setting a size
// keeps the frame's border. Nothing fails.
#pragma once

class QWidget;

namespace zlmonitor {

int TopOf(const QWidget& w);
int LeftOf(const QWidget& w);
int HeightOf(const QWidget& w);
int WidthOf(const QWidget& w);
void SetTop(QWidget& w, int twips);
void SetLeft(QWidget& w, int twips);
void SetHeight(QWidget& w, int twips);
void SetWidth(QWidget& w, int twips);

}  // namespace zlmonitor

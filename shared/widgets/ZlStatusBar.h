// The status bar of the desktop forms: a row of panels (QLabels, numbered from
// 1) that each take a text, and a PanelClick(index) signal for a click on a
// panel, which carries the button of the press that started it (LastButton).
#pragma once

#include <QLabel>
#include <QList>
#include <QWidget>

class ZlStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit ZlStatusBar(QWidget* parent = nullptr);
    // Replaces the panels by one per text.
    void setPanels(const QStringList& texts);
    int PanelCount() const { return int(panels_.size()); }
    QLabel* Panel(int index) const;  // nullptr outside 1..PanelCount
    QString PanelText(int index) const;
    void setPanelText(int index, const QString& text);
    Qt::MouseButton LastButton() const { return lastButton_; }

signals:
    void PanelClick(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QLabel*> panels_;
    Qt::MouseButton lastButton_ = Qt::NoButton;
};

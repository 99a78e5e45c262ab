#pragma once

#include <QAbstractButton>
#include <QPixmap>

namespace veskar::console::ui {

// A picture button without caption: one picture normally, another under the mouse.
class ImageButton : public QAbstractButton {
public:
    ImageButton(QPixmap normal, QPixmap hover, QWidget* parent = nullptr);
    QSize sizeHint() const override { return m_normal.size(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap m_normal;
    QPixmap m_hover;
    bool m_under = false;
};

} // namespace veskar::console::ui

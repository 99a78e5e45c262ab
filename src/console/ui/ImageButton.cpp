/*
 * Draws a button as one of two pictures, and its size is fixed to the normal picture. The hover
 * picture shows while the mouse is over the button or it is pressed. Entering and leaving set
 * m_under and request a repaint.
 */
#include "console/ui/ImageButton.h"

#include <QPainter>

namespace veskar::console::ui {

ImageButton::ImageButton(QPixmap normal, QPixmap hover, QWidget* parent)
    : QAbstractButton(parent), m_normal(std::move(normal)), m_hover(std::move(hover)) {
    setFixedSize(m_normal.size());
    setCursor(Qt::PointingHandCursor);
}

void ImageButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_under || isDown() ? m_hover : m_normal);
}

void ImageButton::enterEvent(QEnterEvent*) {
    m_under = true;
    update();
}

void ImageButton::leaveEvent(QEvent*) {
    m_under = false;
    update();
}

} // namespace veskar::console::ui

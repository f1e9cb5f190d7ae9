#include "Widgets/TabHolderWidget.h"

#include "Widgets/ColorScheme.h"

#include <QPaintEvent>
#include <QPainter>

TabHolderWidget::TabHolderWidget(QWidget *parent) : QWidget(parent)
{
}

void TabHolderWidget::setBackgroundFilled(bool filled)
{
    m_fillBackground = filled;
    update();
}

void TabHolderWidget::paintEvent(QPaintEvent *event)
{
    // On a dark desktop the page keeps the window's colour, with the text the desktop gives.
    if (m_fillBackground && !isDarkPalette(palette())) {
        QPainter painter(this);
        painter.fillRect(event->rect(), QColor(Qt::lightGray).lighter(120));
    }
    QWidget::paintEvent(event);
}

#include "console/ui/Artwork.h"

#include <QPainter>
#include <QSvgRenderer>

// The pictures live in a static library: their resource is registered by hand, once.
static void registerArtwork() {
    Q_INIT_RESOURCE(artwork);
}

namespace veskar::console::ui {

QPixmap artwork(const QString& name, QSize size) {
    static const bool registered = (registerArtwork(), true);
    (void)registered;
    QSvgRenderer renderer(QStringLiteral(":/console/artwork/%1.svg").arg(name));
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

QIcon productIcon() {
    QIcon icon;
    for (int side : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(artwork("logo", QSize(side, side)));
    return icon;
}

} // namespace veskar::console::ui

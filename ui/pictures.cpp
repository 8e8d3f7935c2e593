/*
 * Loads SVG drawings from the compiled-in resource at ":/pictures/<name>.svg", registering that
 * resource before each use. Picture renders its drawing across its whole rectangle on every paint.
 */
#include "ui/pictures.h"

#include <QPainter>
#include <QSvgRenderer>

static void registerPictures()
{
    Q_INIT_RESOURCE(pictures);
}

namespace pictures {

void init()
{
    // The initializer of the function-local static runs only on the first call, so the resource is
    // registered just once.
    static const bool done = (registerPictures(), true);
    Q_UNUSED(done);
}

QIcon icon(const QString &name)
{
    init();
    return QIcon(QStringLiteral(":/pictures/%1.svg").arg(name));
}

QIcon programIcon()
{
    return icon(QStringLiteral("icon"));
}

} // namespace pictures

Picture::Picture(const QString &name, QWidget *parent) : QWidget(parent), m_name(name)
{
    pictures::init();
    m_renderer = new QSvgRenderer(QStringLiteral(":/pictures/%1.svg").arg(name), this);
    m_renderer->setAspectRatioMode(Qt::IgnoreAspectRatio);
}

void Picture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_renderer->render(&painter, QRectF(rect()));
}

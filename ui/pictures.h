#pragma once
#include <QIcon>
#include <QString>
#include <QWidget>

class QSvgRenderer;

// The client's drawings (SVG files in pictures.qrc): program icon, tool bar
// pictures, the estate background and the maker's logo.
namespace pictures {

void init(); // registers the resources of the static library; safe to repeat
QIcon programIcon();
QIcon icon(const QString &name); // ":/pictures/<name>.svg"

} // namespace pictures

// A picture stretched over the whole widget, drawn afresh at every size so it
// stays sharp.
class Picture : public QWidget
{
    Q_OBJECT
public:
    Picture(const QString &name, QWidget *parent = nullptr);
    QString pictureName() const { return m_name; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    QSvgRenderer *m_renderer;
};

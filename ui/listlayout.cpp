/*
 * Builds list windows from top to bottom. Builder gives the dialog a vertical layout with no
 * margins, and each band() or grid() call appends a panel or table view to it in call order. A
 * Band fills one horizontal row of controls. label() leaves its caption waiting, and the next
 * box() or add() takes that caption as its buddy, so a caption must be added right before its
 * control. Grids over a dataset are set up by grid::bind; grids over a plain model get a similar
 * look set here.
 */
#include "ui/listlayout.h"

#include "data/clock.h"

#include <QDateEdit>

#include "ui/grid.h"
#include "ui/look.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace listlayout {

QDateEdit *datePicker(const char *name)
{
    auto *picker = new QDateEdit;
    picker->setObjectName(QLatin1String(name));
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    picker->setDate(appclock::now().date());
    return picker;
}

void Band::takeBuddy(QWidget *widget)
{
    // The waiting caption is cleared after one use, so a second control added after the same
    // caption gets no buddy.
    if (m_waitingLabel) {
        m_waitingLabel->setBuddy(widget);
        m_waitingLabel = nullptr;
    }
}

QLabel *Band::label(const QString &text, const char *name)
{
    auto *label = new QLabel(text, m_panel);
    if (name)
        label->setObjectName(QLatin1String(name));
    m_layout->addWidget(label);
    // This replaces any caption still waiting, so an earlier label with no control after it never
    // gets a buddy.
    m_waitingLabel = label;
    return label;
}

QLineEdit *Band::box(const char *name, int minimumWidth)
{
    auto *box = new QLineEdit(m_panel);
    box->setObjectName(QLatin1String(name));
    if (minimumWidth > 0)
        box->setMinimumWidth(minimumWidth);
    if (m_waitingLabel)
        box->setAccessibleName(m_waitingLabel->text().remove(QLatin1Char(':')));
    takeBuddy(box);
    // With a stretch of 1, the boxes share the band's spare width among themselves; buttons and
    // labels keep their natural width.
    m_layout->addWidget(box, 1);
    return box;
}

QPushButton *Band::button(const QString &text, const char *name)
{
    auto *button = new QPushButton(text, m_panel);
    button->setObjectName(QLatin1String(name));
    // Without autoDefault, a button that has the focus is not pressed by Enter, so Enter still
    // reaches the default search button.
    button->setAutoDefault(false);
    m_layout->addWidget(button);
    return button;
}

QPushButton *Band::searchButton(const QString &text, const char *name)
{
    QPushButton *search = button(text, name);
    search->setDefault(true);
    return search;
}

void Band::add(QWidget *widget, int stretch)
{
    // A widget made without a parent becomes owned by the panel here, so it is destroyed with the
    // window.
    widget->setParent(m_panel);
    takeBuddy(widget);
    m_layout->addWidget(widget, stretch);
}

void Band::stretch(int factor)
{
    m_layout->addStretch(factor);
}

void Band::setBackground(const QColor &colour)
{
    // A plain QWidget does not paint its palette's Window colour unless it fills its background
    // automatically.
    m_panel->setAutoFillBackground(true);
    QPalette palette = m_panel->palette();
    palette.setColor(QPalette::Window, colour);
    m_panel->setPalette(palette);
}

Builder::Builder(QDialog *window) : m_window(window), m_layout(new QVBoxLayout(window))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

Band Builder::band(const char *name, int pixelSize)
{
    auto *panel = new QWidget(m_window);
    panel->setObjectName(QLatin1String(name));
    if (pixelSize > 0)
        look::setPixels(panel, pixelSize);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    m_layout->addWidget(panel);
    return Band(panel, row);
}

QTableView *Builder::addGrid(const char *name, const GridLook &look, int stretch,
                             const std::function<void(QTableView *)> &giveRows)
{
    auto *view = new QTableView(m_window);
    view->setObjectName(QLatin1String(name));
    if (look.cellPixels > 0)
        look::setPixels(view, look.cellPixels);
    giveRows(view);
    if (look.smallTitles) {
        const QFont titles = look::small();
        view->horizontalHeader()->setFont(titles);
        view->verticalHeader()->setFont(titles);
    }
    m_layout->addWidget(view, stretch);
    return view;
}

QTableView *Builder::grid(const char *name, DataSet *rows, const GridLook &look, int stretch)
{
    // The lambda captures rows and look by reference; addGrid calls it before it returns, while
    // both are still alive.
    return addGrid(name, look, stretch, [&](QTableView *view) { grid::bind(view, rows, look.editable); });
}

QTableView *Builder::grid(const char *name, QAbstractItemModel *model, const GridLook &look, int stretch)
{
    return addGrid(name, look, stretch, [&](QTableView *view) {
        // This gives a model's grid the same traits grid::bind gives a dataset's grid: whole-row
        // selection, no editing, Tab leaving the grid, and the last column stretched.
        view->setModel(model);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setTabKeyNavigation(false);
        view->verticalHeader()->setMinimumWidth(22);
        view->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
        view->horizontalHeader()->setStretchLastSection(true);
    });
}

} // namespace listlayout

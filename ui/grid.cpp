#include "ui/grid.h"

#include "ui/gridexport.h"
#include "ui/prompt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSet>
#include <QItemSelectionModel>
#include <QTableView>
#include <algorithm>

namespace grid {

namespace {
// The columns of a grid's result that the window gave a width of its own.
class ColumnWidths : public QObject
{
public:
    explicit ColumnWidths(QTableView *view) : QObject(view) {}
    static ColumnWidths *of(QTableView *view)
    {
        for (QObject *child : view->children())
            if (auto *widths = dynamic_cast<ColumnWidths *>(child))
                return widths;
        return nullptr;
    }
    QSet<int> given;
};

// The last shown column fills the grid up to its right edge (never narrower
// than its text), unless the window gave that column a width of its own.
void stretchLastColumn(QTableView *view)
{
    int last = view->model()->columnCount() - 1;
    while (last >= 0 && view->isColumnHidden(last))
        --last;
    const ColumnWidths *widths = ColumnWidths::of(view);
    view->horizontalHeader()->setStretchLastSection(last >= 0 && !(widths && widths->given.contains(last)));
}
} // namespace

namespace {
// While a grid reads to its end the desk waits with the busy cursor; the
// keys and clicks of its window are held off, except Esc, which stops the
// read. Other windows (an error box, say) keep theirs.
class EscapeStops : public QObject
{
public:
    explicit EscapeStops(QWidget *window) : m_window(window) {}
    bool pressed = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget->window() != m_window)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
                pressed = true;
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            return true;
        case QEvent::Close:
            return widget == m_window;
        default:
            return false;
        }
    }

private:
    QWidget *m_window;
};

// Ctrl+End: the very last row, read to the end first; Ctrl+Home: the first.
// Qt's own Ctrl+End stops at the last row read so far.
class EndKeys : public QObject
{
public:
    explicit EndKeys(QTableView *view) : QObject(view), m_view(view) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_view || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier ||
            (key->key() != Qt::Key_End && key->key() != Qt::Key_Home))
            return false;
        if (key->key() == Qt::Key_End)
            goToLastRow(m_view);
        else
            goToRow(m_view, 0);
        return true;
    }

private:
    QTableView *m_view;
};
} // namespace

DataSetModel *bind(QTableView *view, DataSet *dataSet, bool editable)
{
    auto *m = new DataSetModel(dataSet, view);
    m->setEditable(editable);
    view->setModel(m);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                         QAbstractItemView::AnyKeyPressed
                                   : QAbstractItemView::NoEditTriggers);
    view->setShowGrid(true);
    // Tab leaves the grid like any other control: moving from cell to cell
    // is what the arrow keys are for.
    view->setTabKeyNavigation(false);
    view->verticalHeader()->setVisible(true); // the row indicator
    view->verticalHeader()->setMinimumWidth(22);
    view->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 8);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->horizontalHeader()->setHighlightSections(false);
    new ColumnWidths(view);

    // Grid -> dataset: moving in the grid moves the dataset (posting an edit).
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                     [view, dataSet](const QModelIndex &current) {
                         if (current.isValid() && current.row() != dataSet->currentRow())
                             prompt::guard(view, [&] { dataSet->setCurrentRow(current.row()); });
                     });
    // Dataset -> grid.
    auto follow = [view, m](int row) {
        if (row < 0 || row >= m->rowCount())
            return;
        const QModelIndex current = view->selectionModel()->currentIndex();
        if (current.isValid() && current.row() == row)
            return;
        const int column = current.isValid() ? current.column() : 0;
        view->selectionModel()->setCurrentIndex(m->index(row, column),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    QObject::connect(dataSet, &DataSet::currentRowChanged, view, follow);
    QObject::connect(m, &QAbstractItemModel::modelReset, view, [dataSet, follow] { follow(dataSet->currentRow()); });
    // A new result's columns as wide as what they hold; a window's own widths
    // for some columns, set after opening, then take their place.
    QObject::connect(m, &QAbstractItemModel::modelReset, view, [view] {
        if (ColumnWidths *widths = ColumnWidths::of(view))
            widths->given.clear();
        fitColumns(view);
        stretchLastColumn(view);
    });
    QObject::connect(m, &DataSetModel::editRefused, view,
                     [view](const QString &message) { prompt::showError(view, message); });
    QObject::connect(m, &DataSetModel::fetchFailed, view,
                     [view](const QString &message) { prompt::showError(view, message); });
    follow(dataSet->currentRow());
    gridexport::attach(view);
    view->installEventFilter(new EndKeys(view));
    return m;
}

DataSetModel *model(QTableView *view)
{
    return qobject_cast<DataSetModel *>(view->model());
}

void goToRow(QTableView *view, int row)
{
    DataSetModel *m = model(view);
    if (!m || row < 0 || row >= m->rowCount())
        return;
    const QModelIndex current = view->currentIndex();
    const QModelIndex target = m->index(row, current.isValid() ? current.column() : 0);
    view->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->scrollTo(target);
}

void goToLastRow(QTableView *view)
{
    DataSetModel *m = model(view);
    if (!m)
        return;
    DataSet *dataSet = m->dataSet();
    if (dataSet->hasMoreRows()) {
        QPointer<QTableView> alive(view);
        EscapeStops escape(view->window());
        qApp->installEventFilter(&escape);
        QApplication::setOverrideCursor(Qt::BusyCursor);
        QElapsedTimer sinceEvents;
        sinceEvents.start();
        bool first = true;
        // The window keeps painting (and hears Esc) after the first slice and
        // then every few dozen milliseconds; more often would slow the read.
        prompt::guard(view, [&] {
            while (dataSet->hasMoreRows()) {
                dataSet->fetchMore(4096);
                if (first || sinceEvents.elapsed() >= 30) {
                    first = false;
                    QCoreApplication::processEvents();
                    sinceEvents.restart();
                }
                if (escape.pressed || !alive)
                    break;
            }
        });
        QApplication::restoreOverrideCursor();
        qApp->removeEventFilter(&escape);
        if (!alive)
            return;
    }
    goToRow(view, m->rowCount() - 1);
}

void setColumnWidth(QTableView *view, int column, int width)
{
    ColumnWidths *widths = ColumnWidths::of(view);
    if (width <= 0) {
        view->setColumnHidden(column, true);
    } else {
        if (widths)
            widths->given.insert(column);
        // Off before the width is set: a stretched column would not take it.
        view->horizontalHeader()->setStretchLastSection(false);
        view->setColumnHidden(column, false);
        view->setColumnWidth(column, width);
    }
    stretchLastColumn(view);
}

void centreAll(QTableView *view)
{
    if (DataSetModel *m = model(view))
        m->setAllAlignment(Qt::AlignCenter);
}

void fitColumns(QTableView *view, int first, int minimumWidth)
{
    for (int c = first; c < view->model()->columnCount(); ++c) {
        if (view->isColumnHidden(c))
            continue;
        view->resizeColumnToContents(c);
        view->setColumnWidth(c, std::max(minimumWidth, view->columnWidth(c) + 16));
    }
}

namespace {
// Enter on a grid: Qt's views announce it and hand the key on to the window,
// whose default button would then run as well.
class EnterOpens : public QObject
{
public:
    EnterOpens(QTableView *view, std::function<void()> open) : QObject(view), m_view(view), m_open(std::move(open)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_view || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // An open cell editor has the keys itself; the grid sees them only when it has the focus.
        if (!m_view->currentIndex().isValid())
            return false;
        m_open();
        return true;
    }

private:
    QTableView *m_view;
    std::function<void()> m_open;
};
} // namespace

void onOpen(QTableView *view, std::function<void()> open)
{
    QObject::connect(view, &QAbstractItemView::doubleClicked, view, [open] { open(); });
    view->installEventFilter(new EnterOpens(view, std::move(open)));
}

} // namespace grid

/*
 * Registers the window layer's reset step when the program starts and gives tests small grid
 * helpers: reading a column's texts, finding a column by its header title, finding the cell editor
 * that is open, and clicking or double-clicking a row. Clicks are real mouse events on the
 * viewport, at the centre of the row's second column.
 */
#include "fixtures.h"

#include "app/loginwindow.h"
#include "app/startup.h"
#include "ui/modal.h"
#include "ui/prompt.h"
#include "ui/termination.h"

#include <QLineEdit>
#include <QTableView>
#include <QTest>

namespace fixture {

namespace {
// Programs with windows also put the window layer's hooks back.
const bool windowResetAdded = [] {
    // The lambda runs while the static is initialised, before main, so every test program linked
    // with this file gets the step without calling anything.
    addResetStep([] {
        prompt::setHandler(nullptr);
        modal::setHook(nullptr);
        termination::reset();
        loginwindow::someoneLoggedIn = false;
        startup::setOptions({});
    });
    return true;
}();
} // namespace

QStringList gridColumn(QTableView *view, int column)
{
    QStringList texts;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        texts << view->model()->index(r, column).data().toString();
    return texts;
}

void clickRow(QTableView *view, int row)
{
    const QRect cell = view->visualRect(view->model()->index(row, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
}

void doubleClickRow(QTableView *view, int row)
{
    // The single click comes first, as a user's first press would, so the row is already current
    // when the double click arrives.
    clickRow(view, row);
    const QRect cell = view->visualRect(view->model()->index(row, 1));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
}

int columnTitled(QTableView *view, const QString &title)
{
    for (int c = 0; c < view->model()->columnCount(); ++c)
        if (view->model()->headerData(c, Qt::Horizontal).toString() == title)
            return c;
    return -1;
}

QLineEdit *openEditor(QTableView *view)
{
    // Line edits among the viewport's children that are hidden are skipped, so only an editor the
    // user can see counts as open.
    for (QLineEdit *editor : view->viewport()->findChildren<QLineEdit *>())
        if (editor->isVisible())
            return editor;
    return nullptr;
}

} // namespace fixture

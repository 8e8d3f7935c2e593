#include "admin/ownerswindow.h"

#include "data/desksession.h"
#include "data/dataset.h"
#include "data/textutil.h"
#include "admin/ownerregister.h"
#include "ui/rights.h"
#include "ui/grid.h"
#include "ui/listlayout.h"
#include "ui/prompt.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>

namespace {

// A cell value the dataset refuses (a word in 面积, a non-date in 截止日期)
// is reported by the grid; the cell then opens again with what the operator
// typed, so it can be corrected instead of typed anew.
class KeepRefusedText : public QStyledItemDelegate
{
public:
    KeepRefusedText(QTableView *view, const DataSet *rows) : QStyledItemDelegate(view), m_view(view), m_rows(rows) {}

    // The paid-until date opens for the administrator only; for everyone
    // else every way into the cell (double-click, F2, typing) says why not.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QString column = m_rows->fieldNames().value(index.column());
        if (column == ownerregister::paidUntilColumn() && !rights::permit(m_view, permissions::Command::EditPaidUntil))
            return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *box = qobject_cast<QLineEdit *>(editor);
        if (!box) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        const QString typed = box->text();
        if (model->setData(index, typed, Qt::EditRole))
            return;
        QPointer<QTableView> view = m_view;
        const QPersistentModelIndex cell(index);
        QTimer::singleShot(0, view, [view, cell, typed] {
            if (!view || !cell.isValid())
                return;
            view->setCurrentIndex(cell);
            view->edit(cell);
            // The editor just opened; the refused one is hidden, awaiting deletion.
            for (QLineEdit *reopened : view->viewport()->findChildren<QLineEdit *>())
                if (reopened->isVisible())
                    reopened->setText(typed);
        });
    }

private:
    QTableView *m_view;
    const DataSet *m_rows;
};

} // namespace

OwnersWindow::OwnersWindow(QWidget *parent)
    : FormDialog(parent),
      m_audit(std::make_unique<ownerregister::Audit>(
          shared.currentOperator, permissions::allows(permissions::current(), permissions::Command::EditPaidUntil)))
{
    setObjectName(QStringLiteral("TForm15"));
    setWindowTitle(QStringLiteral("业主管理"));
    setSizableMaximised();

    owners = sharedQuery("qry1");
    owners->setWriteWatcher(m_audit.get());

    listlayout::Builder list(this);
    listlayout::Band top = list.band("pnl1", 27);
    searchLabel = top.label(QStringLiteral("查询内容:"), "lbl1");
    searchEdit = top.box("edt1");
    searchEdit->setMaximumWidth(360);
    searchButton = top.searchButton(QStringLiteral("查询"), "btn1");
    saveButton = top.button(QStringLiteral("保存"), "btn11");
    addButton = top.button(QStringLiteral("增加"), "btn111");
    top.stretch();
    for (QPushButton *b : {searchButton, saveButton, addButton})
        b->setMinimumWidth(96);

    ownersGrid = list.grid("dbgrd1", owners, {.cellPixels = 24, .smallTitles = true, .editable = true});
    ownersGrid->setItemDelegate(new KeepRefusedText(ownersGrid, owners));

    listlayout::Band bottom = list.band("pnl11");
    bottom.stretch();
    closeButton = bottom.button(QStringLiteral("关闭"), "btn2");
    closeButton->setMinimumWidth(96);

    connect(searchButton, &QPushButton::clicked, this, &OwnersWindow::onSearchClicked);
    connect(saveButton, &QPushButton::clicked, this, &OwnersWindow::onSaveClicked);
    connect(addButton, &QPushButton::clicked, this, &OwnersWindow::onAddClicked);
    connect(closeButton, &QPushButton::clicked, this, &OwnersWindow::onCloseClicked);
}

void OwnersWindow::onFirstShow()
{
    prompt::guard(this, [&] { listAll(); });
}

void OwnersWindow::listAll()
{
    owners->close();
    owners->setSql(QStringLiteral("select * from yonghu"));
    owners->open();
    setColumnWidths();
}

void OwnersWindow::search(const QString &text)
{
    const QString pattern = textutil::likePattern(text);
    owners->close();
    owners->setSql(QStringLiteral("select * from yonghu  where 姓名 like ") + pattern + QStringLiteral(" or ") +
                   QStringLiteral("手机 like ") + pattern + QStringLiteral(" or ") + QStringLiteral("房号 like ") +
                   pattern);
    owners->open();
    setColumnWidths();
}

void OwnersWindow::setColumnWidths()
{
    grid::setColumnWidth(ownersGrid, 0, 0); // the owner's id
    grid::setColumnWidth(ownersGrid, 1, 250);
    grid::fitColumns(ownersGrid, 2, 160); // room to type a mobile number or a date
    ownersGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter); // every title
}

void OwnersWindow::onSearchClicked()
{
    prompt::guard(this, [&] { search(textutil::trim(searchEdit->text())); });
}

void OwnersWindow::onSaveClicked()
{
    prompt::guard(this, [&] {
        // An empty list has no row to edit: saving starts an owner row and stores it.
        if (!owners->hasCurrentRow())
            owners->append();
        else
            owners->edit();
        owners->post();
    });
}

void OwnersWindow::onAddClicked()
{
    prompt::guard(this, [&] {
        owners->append();
        // The clerk types into the new row at once: in view, on its name.
        const QModelIndex name =
            ownersGrid->model()->index(owners->currentRow(), owners->fieldIndex(QStringLiteral("姓名")));
        ownersGrid->setCurrentIndex(name);
        ownersGrid->scrollTo(name);
        ownersGrid->setFocus();
    });
}

void OwnersWindow::onCloseClicked()
{
    close();
}

bool OwnersWindow::mayClose()
{
    const DataSet::State state = owners->state();
    if (state != DataSet::State::Insert && state != DataSet::State::Edit)
        return true;
    // A row the database refused stays in editing: the clerk may give it up
    // rather than be held in the window.
    const QString question = state == DataSet::State::Insert ? QStringLiteral("新增的业主还没有保存,放弃它吗?")
                                                             : QStringLiteral("修改还没有保存,放弃修改吗?");
    if (!prompt::confirm(this, question, QStringLiteral("关闭确认")))
        return false;
    if (QWidget *editor = ownersGrid->indexWidget(ownersGrid->currentIndex()))
        editor->hide();
    owners->cancel();
    return true;
}

void OwnersWindow::closeEvent(QCloseEvent *event)
{
    if (!mayClose()) {
        event->ignore();
        return;
    }
    FormDialog::closeEvent(event);
}

OwnersWindow::~OwnersWindow()
{
    owners->setWriteWatcher(nullptr); // the audit goes before the dataset
}

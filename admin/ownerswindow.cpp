#include "admin/ownerswindow.h"

#include "data/desksession.h"
#include "data/dataset.h"
#include "data/textutil.h"
#include "ui/grid.h"
#include "ui/listlayout.h"
#include "ui/prompt.h"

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
    explicit KeepRefusedText(QTableView *view) : QStyledItemDelegate(view), m_view(view) {}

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
};

} // namespace

TForm15::TForm15(QWidget *parent) : FormDialog(parent)
{
    setObjectName(QStringLiteral("TForm15"));
    setWindowTitle(QStringLiteral("业主管理"));
    setSizableMaximised();

    qry1 = sharedQuery("qry1");

    listlayout::Builder list(this);
    listlayout::Band top = list.band("pnl1", 27);
    lbl1 = top.label(QStringLiteral("查询内容:"), "lbl1");
    edt1 = top.box("edt1");
    edt1->setMaximumWidth(360);
    btn1 = top.searchButton(QStringLiteral("查询"), "btn1");
    btn11 = top.button(QStringLiteral("保存"), "btn11");
    btn111 = top.button(QStringLiteral("增加"), "btn111");
    top.stretch();
    for (QPushButton *b : {btn1, btn11, btn111})
        b->setMinimumWidth(96);

    dbgrd1 = list.grid("dbgrd1", qry1, {.cellPixels = 24, .smallTitles = true, .editable = true});
    dbgrd1->setItemDelegate(new KeepRefusedText(dbgrd1));

    listlayout::Band bottom = list.band("pnl11");
    bottom.stretch();
    btn2 = bottom.button(QStringLiteral("关闭"), "btn2");
    btn2->setMinimumWidth(96);

    connect(btn1, &QPushButton::clicked, this, &TForm15::btn1Click);
    connect(btn11, &QPushButton::clicked, this, &TForm15::btn11Click);
    connect(btn111, &QPushButton::clicked, this, &TForm15::btn111Click);
    connect(btn2, &QPushButton::clicked, this, &TForm15::btn2Click);
}

void TForm15::FormShow()
{
    prompt::guard(this, [&] { initgl(); });
}

void TForm15::initgl()
{
    qry1->close();
    qry1->setSql(QStringLiteral("select * from yonghu"));
    qry1->open();
    kuandu();
}

void TForm15::chaxun(const QString &text)
{
    const QString pattern = textutil::likePattern(text);
    qry1->close();
    qry1->setSql(QStringLiteral("select * from yonghu  where 姓名 like ") + pattern + QStringLiteral(" or ") +
                 QStringLiteral("手机 like ") + pattern + QStringLiteral(" or ") + QStringLiteral("房号 like ") +
                 pattern);
    qry1->open();
    kuandu();
}

void TForm15::kuandu()
{
    grid::setColumnWidth(dbgrd1, 0, 0); // the owner's id
    grid::setColumnWidth(dbgrd1, 1, 250);
    grid::fitColumns(dbgrd1, 2, 160); // room to type a mobile number or a date
    dbgrd1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter); // every title
}

void TForm15::btn1Click()
{
    prompt::guard(this, [&] { chaxun(textutil::trim(edt1->text())); });
}

void TForm15::btn11Click()
{
    prompt::guard(this, [&] {
        // An empty list has no row to edit: saving starts an owner row and stores it.
        if (!qry1->hasCurrentRow())
            qry1->append();
        else
            qry1->edit();
        qry1->post();
    });
}

void TForm15::btn111Click()
{
    prompt::guard(this, [&] {
        qry1->append();
        dbgrd1->setFocus();
    });
}

void TForm15::btn2Click()
{
    close();
}

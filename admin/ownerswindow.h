#pragma once
#include "ui/formdialog.h"

#include <memory>

class DataSet;
class QCloseEvent;
namespace ownerregister {
class Audit;
}
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// Form TForm15 (unit userguanli): the owner register.
// "业主管理": the owner register. Owners are added and corrected in place in
// the grid; a search narrows the list by name, mobile or room number. Every
// change written is logged with its old and new values; the paid-until date
// is the administrator's to change.
class OwnersWindow : public FormDialog
{
    Q_OBJECT
public:
    explicit OwnersWindow(QWidget *parent = nullptr);
    ~OwnersWindow() override;

private:
    void onFirstShow() override;
    void onSearchClicked(); // 查询
    void onSaveClicked(); // 保存
    void onAddClicked(); // 增加
    void onCloseClicked(); // 关闭
    void listAll();
    void search(const QString &text);
    void setColumnWidths();
    // Asks before an unsaved row is given up; false keeps the window open.
    bool mayClose();
    void closeEvent(QCloseEvent *event) override;

    std::unique_ptr<ownerregister::Audit> m_audit; // the log of every change written

    DataSet *owners;
    QLabel *searchLabel;
    QLineEdit *searchEdit;
    QPushButton *searchButton;
    QPushButton *saveButton;
    QPushButton *addButton;
    QTableView *ownersGrid;
    QPushButton *closeButton;
};

#pragma once
#include "ui/formdialog.h"

class DataSet;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// Form TForm15 (unit userguanli): the owner register.
// "业主管理": the owner register. Owners are added and corrected in place in
// the grid; a search narrows the list by name, mobile or room number.
class OwnersWindow : public FormDialog
{
    Q_OBJECT
public:
    explicit OwnersWindow(QWidget *parent = nullptr);

private:
    void onFirstShow() override;
    void onSearchClicked(); // 查询
    void onSaveClicked(); // 保存
    void onAddClicked(); // 增加
    void onCloseClicked(); // 关闭
    void listAll();
    void search(const QString &text);
    void setColumnWidths();

    DataSet *owners;
    QLabel *searchLabel;
    QLineEdit *searchEdit;
    QPushButton *searchButton;
    QPushButton *saveButton;
    QPushButton *addButton;
    QTableView *ownersGrid;
    QPushButton *closeButton;
};

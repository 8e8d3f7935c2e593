#pragma once
#include "ui/formdialog.h"

class Picture;
class QLabel;
class QPushButton;

// The About box: the system, its maker, and the database's and this client's
// versions side by side, read afresh at each opening.
class TForm2 : public FormDialog
{
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);

private slots:
    void Button1Click();

private:
    void FormCreate();
    void getbanben();

    QLabel *lbl1;
    Picture *img1;
    QLabel *lbl5;
    QLabel *lbl51;
    QLabel *lbl2;
    QLabel *lbl3;
    QLabel *lbl4;
    QPushButton *Button1;
};

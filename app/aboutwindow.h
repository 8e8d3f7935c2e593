#pragma once
#include "ui/formdialog.h"

class Picture;
class QLabel;
class QPushButton;

// Form TForm2 (unit guanyu): the About box.
// The About box: the system, its maker, and the database's and this client's
// versions side by side, read afresh at each opening.
class AboutWindow : public FormDialog
{
    Q_OBJECT
public:
    explicit AboutWindow(QWidget *parent = nullptr);

private slots:
    void onOkClicked();

private:
    void readVersions();

    QLabel *titleLabel;
    Picture *logo;
    QLabel *databaseVersionLabel;
    QLabel *localVersionLabel;
    QLabel *companyLabel;
    QLabel *developerLabel;
    QLabel *dateLabel;
    QPushButton *okButton;
};

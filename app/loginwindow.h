#pragma once
#include "ui/formdialog.h"

class DataSet;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace denglu {
// 1 once an operator has logged in during this run; never reset by the client.
extern int flag;
} // namespace denglu

// The login dialog. Its creation connects to the database and reads the
// database version; showing it lists the operators; a successful login fills
// the shared state and writes the log entry. Closing it without a login ends
// the program.
class TForm3 : public FormDialog
{
    Q_OBJECT
public:
    explicit TForm3(QWidget *parent = nullptr);
    ~TForm3() override;

    // The error text of a connection that could not be opened at creation.
    QString connectError() const { return m_connectError; }

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void Button1Click();
    void Button2Click();
    void cbb1Select();

private:
    void FormCreate();
    void FormShow() override;
    bool FormCloseQuery();

    QFrame *Panel1;
    QLabel *lbl1;
    QComboBox *cbb1;
    QLabel *lbl2;
    QLineEdit *edt1;
    QPushButton *Button1;
    QPushButton *Button2;
    DataSet *qry1;
    QString m_connectError;
};

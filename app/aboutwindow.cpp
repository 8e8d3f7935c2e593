#include "app/aboutwindow.h"

#include "app/maker.h"
#include "ui/pictures.h"
#include "ui/prompt.h"
#include "data/desksession.h"
#include "data/gates.h"
#include "data/inifile.h"

#include <QLabel>
#include <QPushButton>

TForm2::TForm2(QWidget *parent)
    : FormDialog(parent)
{
    setObjectName(QStringLiteral("TForm2"));
    setWindowTitle(QStringLiteral("关于系统"));
    setWindowIcon(pictures::programIcon());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(560, 286);
    setCentredOnScreen(true);

    auto label = [this](const char *name, const QString &text, const QRect &geometry) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(geometry);
        QFont f = l->font();
        f.setPointSize(11);
        l->setFont(f);
        return l;
    };

    lbl1 = label("lbl1", QStringLiteral("Velmora专用系统"), QRect(0, 14, 560, 50));
    QFont title = lbl1->font();
    title.setPointSize(24);
    title.setBold(true);
    lbl1->setFont(title);
    lbl1->setAlignment(Qt::AlignCenter);
    lbl1->setStyleSheet(QStringLiteral("color: #1040c0;"));

    img1 = new Picture(QStringLiteral("logo"), this);
    img1->setObjectName(QStringLiteral("img1"));
    img1->setGeometry(28, 80, 177, 78);

    lbl5 = label("lbl5", QStringLiteral("v3.0 2025-08-19"), QRect(236, 88, 300, 26));
    lbl51 = label("lbl51", QStringLiteral("v3.0 2025-08-19"), QRect(236, 124, 300, 26));
    lbl2 = label("lbl2", QStringLiteral("开发单位:") + maker::company(), QRect(28, 180, 320, 24));
    lbl3 = label("lbl3", QStringLiteral("开发人员:") + maker::developer(), QRect(28, 208, 320, 24));
    lbl4 = label("lbl4", QStringLiteral("开发日期:2025年8月"), QRect(28, 236, 320, 24));

    Button1 = new QPushButton(QStringLiteral("确定(&O)"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button1->setGeometry(436, 230, 100, 32);
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);

    FormCreate();
}

void TForm2::FormCreate()
{
    getbanben();
}

void TForm2::getbanben()
{
    prompt::guard(this, [&] {
        lbl5->setText(QStringLiteral("最新版本:") + gates::databaseVersion(kvddm->con1));
        lbl51->setText(QStringLiteral("本地版本:") + inifile::localVersion());
    });
}

void TForm2::Button1Click()
{
    close();
}

/*
 * Builds the fixed-size About dialog with a title, a logo, the maker's company and developer lines
 * and two version labels. The constructor ends by calling readVersions, so each new AboutWindow
 * shows the versions as they are at that moment. Its only button closes it.
 */
#include "app/aboutwindow.h"

#include "app/maker.h"
#include "ui/pictures.h"
#include "ui/prompt.h"
#include "data/desksession.h"
#include "data/gates.h"
#include "data/inifile.h"

#include <QLabel>
#include <QPushButton>

AboutWindow::AboutWindow(QWidget *parent) : FormDialog(parent)
{
    setObjectName(QStringLiteral("TForm2"));
    setWindowTitle(QStringLiteral("关于系统"));
    setWindowIcon(pictures::programIcon());
    // This hint set gives a title bar with minimise and close buttons but no maximise button, in
    // keeping with the fixed size set next.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(560, 286);
    setCentredOnScreen(true);

    // Each label gets an object name, an absolute position in dialog coordinates and an 11-point
    // font; the title overrides that font afterwards.
    auto label = [this](const char *name, const QString &text, const QRect &geometry) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(geometry);
        QFont f = l->font();
        f.setPointSize(11);
        l->setFont(f);
        return l;
    };

    titleLabel = label("lbl1", QStringLiteral("Velmora专用系统"), QRect(0, 14, 560, 50));
    QFont title = titleLabel->font();
    title.setPointSize(24);
    title.setBold(true);
    titleLabel->setFont(title);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setStyleSheet(QStringLiteral("color: #1040c0;"));

    logo = new Picture(QStringLiteral("logo"), this);
    logo->setObjectName(QStringLiteral("img1"));
    logo->setGeometry(28, 80, 177, 78);

    // Both initial texts show only until readVersions replaces them.
    databaseVersionLabel = label("lbl5", QStringLiteral("v3.0 2025-08-19"), QRect(236, 88, 300, 26));
    localVersionLabel = label("lbl51", QStringLiteral("v3.0 2025-08-19"), QRect(236, 124, 300, 26));
    companyLabel = label("lbl2", QStringLiteral("开发单位:") + maker::company(), QRect(28, 180, 320, 24));
    developerLabel = label("lbl3", QStringLiteral("开发人员:") + maker::developer(), QRect(28, 208, 320, 24));
    dateLabel = label("lbl4", QStringLiteral("开发日期:2025年8月"), QRect(28, 236, 320, 24));

    okButton = new QPushButton(QStringLiteral("确定(&O)"), this);
    okButton->setObjectName(QStringLiteral("Button1"));
    okButton->setDefault(true);
    okButton->setGeometry(436, 230, 100, 32);
    connect(okButton, &QPushButton::clicked, this, &AboutWindow::onOkClicked);

    readVersions();
}

void AboutWindow::readVersions()
{
    // The database version is read over the desk session's connection, the local one from the ini
    // file. The database read comes first, so if it throws, the local label is not updated either.
    prompt::guard(this, [&] {
        databaseVersionLabel->setText(QStringLiteral("最新版本:") + gates::databaseVersion(deskSession()->connection));
        localVersionLabel->setText(QStringLiteral("本地版本:") + inifile::localVersion());
    });
}

void AboutWindow::onOkClicked()
{
    close();
}

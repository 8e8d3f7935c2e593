#include "charge/receipt.h"

#include "data/data.h"
#include "data/dataset.h"
#include "data/textutil.h"
#include "printing/report.h"
#include "printing/reportpreview.h"

static void registerReceiptResources()
{
    Q_INIT_RESOURCE(receipt);
}

namespace receipt {

QString templateFileName()
{
    return QStringLiteral("receipt.json");
}

printing::PageModel layout(const DataSet &voucher, const DataSet &lines, const DataSet &owner)
{
    printing::Report report(printing::ReportTemplate::load(templateFileName(), registerReceiptResources));
    report.bind(QStringLiteral("data1"), &voucher);
    report.bind(QStringLiteral("data2"), &lines);
    report.bind(QStringLiteral("userdata"), &owner);
    printing::PageModel model = report.prepare();
    const QString id = voucher.isEmpty() ? QString() : voucher.textAt(0, voucher.fieldIndex(QStringLiteral("id")));
    if (!id.isEmpty())
        model.title += QLatin1Char('-') + id;
    return model;
}

void show(QWidget *parent, const DataSet &voucher, const DataSet &lines, const DataSet &owner)
{
    printing::preview(parent, layout(voucher, lines, owner));
}

void printVoucher(QWidget *parent, const QString &voucherId)
{
    DataSet voucher(kvddm->con1);
    DataSet lines(kvddm->con1);
    DataSet owner(kvddm->con1);
    voucher.open(QStringLiteral("select * from dlyndx where id =") + textutil::quote(voucherId));
    lines.open(QStringLiteral("select * from bill where 单号 =") + textutil::quote(voucherId));
    owner.open(QStringLiteral("select * from yonghu where id =") + textutil::quote(voucher.asText(QStringLiteral("用户id"))));
    show(parent, voucher, lines, owner);
}

} // namespace receipt
